// A chapter of the book as a version or a kept working folder holds it: its id and its file's
// bytes exactly as they lie there, whether they read as a chapter or not. Putting the book back
// writes these bytes, so a chapter that cannot be read comes back as it was and keeps its place.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvane {

struct StoredChapterFile
{
    QString id;
    // None when the order lists the chapter and its file is not there.
    std::optional<QByteArray> bytes;

    bool operator==(const StoredChapterFile &) const = default;
};

} // namespace morvane
