// The sheet that asks for a new book's title and author before the file's place is chosen.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace morvane {

struct NewProjectDetails
{
    QString title = QStringLiteral("Новая книга");
    QString author;

    bool operator==(const NewProjectDetails &) const = default;
};

// The trimmed title and author, or nothing when the sheet was dismissed. A title of spaces keeps
// the sheet open. The fields start with `initial` (what the author typed before, when the sheet
// comes back after the file dialog was cancelled).
QFuture<std::optional<NewProjectDetails>> showNewProjectSheet(QWidget *context,
                                                              const NewProjectDetails &initial = {});

} // namespace morvane
