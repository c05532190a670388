// Handing the keyboard to the open chapter's text, after whatever the author did elsewhere (a
// button, a menu, a file dialog) made or opened that chapter: otherwise the next keys go nowhere,
// or to the button, where a space would press it again.
#pragma once

#include <QStringList>

namespace morvane {

class MorvaneEditorController;

enum class WritingPlace {
    caret, // where the caret already is
    chapterEnd, // after the last character of the chapter
    proseStart, // the start of the first paragraph, unless a caret is already set
};

// Does nothing without an editor, in an empty chapter, or for `proseStart` in a chapter without
// a paragraph.
void writeIn(MorvaneEditorController *editor, WritingPlace place);

// Writing on the page the author looks at (the one chosen in the structure, or scrolled to): the
// caret stays when it is in one of the page's blocks, else it goes to the start of the page's
// first paragraph, or of its first block when it has none. On a page of none of the editor's
// blocks the caret stays where it is. The keyboard goes to the text wherever a caret is.
void writeOnPage(MorvaneEditorController *editor, const QStringList &pageBlockIds);

} // namespace morvane
