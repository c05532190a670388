// The sheet that shows what changed at one moment of the history (or since the last version)
// against the current text, docked at the right beside the side panel and not modal, so the
// manuscript stays usable; and the two confirmations of the actions offered there. The sheet
// only reports the author's choice; the workspace carries it out.
#pragma once

#include "core/ui/morvane_side_sheet.h"
#include "features/history/domain/manuscript_edit_set.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace morvane {

inline constexpr int kVersionChangesMaxWidth = 680;

struct RevealChangeResult
{
    QString chapterId;
    ManuscriptEditGroup group;
};
struct RevertChangeResult
{
    ManuscriptEditGroup group;
};
struct RestoreDocumentResult
{
    ManuscriptEditSet set;
};
using VersionChangesResult
    = std::variant<RevealChangeResult, RevertChangeResult, RestoreDocumentResult>;

using VersionChangesSheetController = MorvaneSideSheetController<VersionChangesResult>;

// The words a moment of the history added and removed.
struct VersionWords
{
    int added = 0;
    int removed = 0;
};

struct VersionChangesSheetInputs
{
    QString title;
    QString subtitle;
    // One set per chapter; the first is the one the sheet restores.
    QList<ManuscriptEditSet> sets;
    // What the summary counts: a version's word delta, which its row in the list shows too;
    // without it, the sets' own counts (the changes since the last version, as its row counts
    // them).
    std::optional<VersionWords> words;
    // The book page of a block, for the cards' addresses; none when unknown.
    std::function<std::optional<int>(const QString &blockId)> pageOf;
    // Whether the sheet compares with a version a chapter can be restored from; the whole text
    // of the first set's chapter is offered back only then.
    bool restorable = false;
};

// Without a window the controller is closed at once.
VersionChangesSheetController showVersionChangesSheet(QWidget *context,
                                                      MorvaneSideSheetPlacement placement,
                                                      const VersionChangesSheetInputs &inputs);

// True when the author confirmed.
QFuture<bool> showRevertChangeConfirmation(QWidget *context, const ManuscriptEditGroup &group);
// `apart` is the chapter as it is now against the version it goes back to, whose share of changed
// text the sheet names; without it the sheet names none.
QFuture<bool> showRestoreDocumentConfirmation(
    QWidget *context, const QString &chapterTitle, const std::optional<ManuscriptEditSet> &apart);

} // namespace morvane
