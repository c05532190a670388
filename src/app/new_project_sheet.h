// The sheet that asks for a new book's title and author before the file's place is chosen.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace morvane {

struct NewProjectDetails
{
    QString title;
    QString author;

    bool operator==(const NewProjectDetails &) const = default;
};

// The trimmed title and author, or nothing when the sheet was dismissed. A title of spaces keeps
// the sheet open.
QFuture<std::optional<NewProjectDetails>> showNewProjectSheet(QWidget *context);

} // namespace morvane
