// Reading one part of a project file from disk. Opening needs the file only up to the end of its
// content section, and the background history restore only the history section after it, so
// neither pays for the other's size. The header and section table are checked against the whole
// file's length, in the order a read of the whole file checks them, so a damaged file fails with
// the same message either way.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvane {

class MrvFileParts
{
public:
    struct Content
    {
        // The file from its start to the end of the content section (a version 1 file: whole).
        QByteArray bytes;
        qint64 fileSize = 0;
        int formatVersion = 0;
    };
    struct History
    {
        // The file's own 12 header bytes, which the section is bound to.
        QByteArray header;
        // nonce | ciphertext | tag, as stored.
        QByteArray section;
    };

    // Throws MorvaneException when the file cannot be read, MrvFormatException when it is not a
    // project file.
    static Content readContent(const QString &projectFile);
    // None for a version 1 file, whose history is inside its one section.
    static std::optional<History> readHistory(const QString &projectFile);
};

} // namespace morvane
