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

void writeOnPage(MorvaneEditorController *editor, const QStringList &pageBlockIds)
{
    if (!editor)
        return;
    const auto &selection = editor->selection();
    if (selection && pageBlockIds.contains(selection->extentBlockId())) {
        editor->requestFocus();
        return;
    }
    std::optional<QString> place;
    for (const QString &id : pageBlockIds) {
        const qsizetype index = editor->indexOfBlock(id);
        if (index < 0)
            continue;
        if (!place)
            place = id;
        if (editor->blockAt(index).type() == MorvaneBlockType::paragraph) {
            place = id;
            break;
        }
    }
    // A page the editor no longer holds (its structure a moment behind the text) keeps the caret
    // where it is; the keyboard still goes to the text the letters then go into, or every key
    // but the letters would stay where it was.
    if (place)
        editor->selectTextRange(*place, 0, 0);
    editor->requestFocus();
}

} // namespace morvane
