// The sheet beside the notes section that shows one note to read, edit, delete or find in the
// text, or takes a new personal note. It only reports what the author chose.
#pragma once

#include "core/ui/morvane_side_sheet.h"
#include "features/notes/domain/book_note.h"

#include <QString>

#include <optional>
#include <variant>

namespace morvane {

struct SaveNoteDetailsResult
{
    // Trimmed, never blank.
    QString text;
    bool operator==(const SaveNoteDetailsResult &) const = default;
};
struct DeleteNoteDetailsResult
{
    bool operator==(const DeleteNoteDetailsResult &) const = default;
};
struct RevealNoteDetailsResult
{
    bool operator==(const RevealNoteDetailsResult &) const = default;
};
using NoteDetailsResult
    = std::variant<SaveNoteDetailsResult, DeleteNoteDetailsResult, RevealNoteDetailsResult>;

using NoteDetailsSheetController = MorvaneSideSheetController<NoteDetailsResult>;

// None for `note` opens an empty sheet for a new personal note. `chapterTitle` is shown for an
// anchored note ("Глава" when none is given). Without a window the controller is closed at once.
NoteDetailsSheetController showNoteDetailsSheet(QWidget *context,
    MorvaneSideSheetPlacement placement, const std::optional<BookNote> &note,
    const std::optional<QString> &chapterTitle);

} // namespace morvane
