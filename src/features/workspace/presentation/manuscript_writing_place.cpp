#include "features/workspace/presentation/manuscript_writing_place.h"

#include "features/editor/application/morvane_editor_controller.h"

#include <algorithm>

namespace morvane {

void writeIn(MorvaneEditorController *editor, WritingPlace place)
{
    if (!editor || editor->blockCount() == 0)
        return;
    const QList<MorvaneBlock> &blocks = editor->blocks();
    switch (place) {
    case WritingPlace::caret:
        break;
    case WritingPlace::chapterEnd: {
        const MorvaneBlock &last = blocks.constLast();
        editor->selectTextRange(last.id(), int(last.length()), int(last.length()));
        break;
    }
    case WritingPlace::proseStart: {
        if (editor->selection())
            break;
        const auto prose = std::find_if(blocks.cbegin(), blocks.cend(),
            [](const MorvaneBlock &block) { return block.type() == MorvaneBlockType::paragraph; });
        if (prose == blocks.cend())
            return;
        editor->selectTextRange(prose->id(), 0, 0);
        break;
    }
    }
    editor->requestFocus();
}

} // namespace morvane
