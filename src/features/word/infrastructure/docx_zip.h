// The ZIP container of a Word package, in memory over libzip. Writing is plain; reading treats
// the file as hostile: only the named parts are inflated, and every limit counts the bytes that
// really come out of the inflater, never the sizes the archive declares.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

// A novel of half a million words written by a word processor, with its fonts, sizes and
// language repeated on every run, has a document part of 80 MB and more: the limits leave room
// for three times that, and stop an archive that would inflate to gigabytes.
struct DocxZipLimits
{
    qint64 maxEntries = 10000;
    qint64 maxPartBytes = qint64(256) << 20;
    qint64 maxTotalBytes = qint64(320) << 20;
};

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

    // The wanted parts that the archive holds (a missing one is simply absent). Throws
    // WordFormatException: not a ZIP, too many entries, a part or all of them too large.
    static QHash<QString, QByteArray> read(
        const QByteArray &archive, const QStringList &wanted, const DocxZipLimits &limits = {});
};

} // namespace morvane
