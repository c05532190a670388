// The sheet that names a new version of the book: a point the author can come back to. It only
// asks; creating the version is the history service's.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace morvane {

struct SavedVersion
{
    // Trimmed, never empty.
    QString name;
    // Trimmed; empty when the author left it blank.
    QString comment;
    bool operator==(const SavedVersion &) const = default;
};

// None when the author cancelled.
QFuture<std::optional<SavedVersion>> showSaveVersionDialog(QWidget *context);

} // namespace morvane
