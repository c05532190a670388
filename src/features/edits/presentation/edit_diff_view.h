// The old and the new text of an edit proposal as coloured lines: the passage that goes struck
// through on pink, the text that comes on green, and for an insertion the passage it follows.
// Used by the edit card and by the agent's correction cards.
#pragma once

#include "features/edits/domain/book_edit.h"

#include <QWidget>

namespace morvane {

class EditTextDiffView : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        BookEditKind kind = BookEditKind::replace;
        QString oldText;
        QString newText;
        // The new text is new paragraphs of the chapter rather than text after a passage.
        bool newChapterText = false;
        // Per text; longer texts end in an ellipsis.
        int maxLines = 6;
    };

    explicit EditTextDiffView(Inputs inputs, QWidget *parent = nullptr);
};

// A proposal as the author reviews it: at most six lines of each text.
class EditDiffView : public EditTextDiffView
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 6;

    explicit EditDiffView(const BookEdit &edit, QWidget *parent = nullptr);
};

} // namespace morvane
