// Handing the keyboard to the open chapter's text, after whatever the author did elsewhere (a
// button, a menu, a file dialog) made or opened that chapter: otherwise the next keys go nowhere,
// or to the button, where a space would press it again.
#pragma once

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

} // namespace morvane
