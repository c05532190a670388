// The ZIP container of a Word package, in memory over libzip. Writing is plain; reading goes
// through the shared ZIP reader, which treats the file as hostile: only the named parts are
// inflated, a part declared past a limit is refused before it is, and one that inflates past its
// declared size is refused at the first piece beyond it.
#pragma once

#include "core/io/zip_reader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

class DocxZip
{
public:
    struct Part
    {
        QString name;
        QByteArray bytes;
    };

    // The parts deflated, in the order given.
    static QByteArray build(const QList<Part> &parts);

    // A novel of half a million words written by a word processor, with its fonts, sizes and
    // language repeated on every run, has a document part of 80 MB and more: the limits leave
    // room for three times that, and stop an archive that would inflate to gigabytes.
    static constexpr ZipReadLimits kLimits { 10000, qint64(256) << 20, qint64(320) << 20, true };

    // The wanted parts that the archive holds (a missing one is simply absent). Throws
    // WordFormatException: not a ZIP, too many entries, a part or all of them too large.
    static QHash<QString, QByteArray> read(const QByteArray &archive, const QStringList &wanted,
        const ZipReadLimits &limits = kLimits);
};

} // namespace morvane
