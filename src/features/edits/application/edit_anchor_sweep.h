// The "edit:" marks of the open chapter whose correction is gone leave its text.
#pragma once

namespace morvane {

class BookEdits;
class MorvaneEditorController;

// Only over corrections read from their file as it was (a file set aside may hold the corrections
// of these marks), and never while the chapter refuses edits (its book reads or writes): false
// then, and nothing is taken out.
bool sweepEditAnchors(MorvaneEditorController &editor, const BookEdits &edits);

} // namespace morvane
