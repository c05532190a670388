/*
 * Gives two texts that are equal when an archive holds exactly a bundle's entries, all deflated.
 * One is made by a separate Python process from the archive's bytes, the other is computed here
 * from the bundle. Both have a line for each entry, sorted by path.
 */
#include "support/zip_listing.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace morvane::test {

QString pythonZipListing(const QByteArray &archive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size())
        return QStringLiteral("<not written>");
    // Python reads the path, not this object: what the file still buffers must be written out
    // first.
    file.close();
    QProcess python;
    // sys.exit with a text prints it to stderr and ends with code 1, so a damaged entry's name
    // comes back inside the failure text.
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import hashlib, sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "bad = z.testzip()\n"
                           "if bad: sys.exit('damaged: ' + bad)\n"
                           "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                           "    print(i.filename, i.compress_type,"
                           " hashlib.sha256(z.read(i)).hexdigest())\n"),
            path });
    // As long as it runs: a busy machine may take its time over it.
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return QStringLiteral("<python failed: %1>")
            .arg(QString::fromUtf8(python.readAllStandardError()));
    return QString::fromUtf8(python.readAllStandardOutput());
}

QString expectedZipListing(const MorvaneProjectBundle &bundle)
{
    QList<MorvaneProjectBundle::Entry> entries = bundle.entries();
    std::sort(entries.begin(), entries.end(),
        [](const auto &left, const auto &right) { return left.path < right.path; });
    QString listing;
    for (const MorvaneProjectBundle::Entry &entry : entries) {
        // 8 is the ZIP format's number for deflate, as zipfile gives it in compress_type.
        listing += QStringLiteral("%1 8 %2\n")
                       .arg(entry.path,
                           QString::fromLatin1(
                               QCryptographicHash::hash(entry.bytes, QCryptographicHash::Sha256)
                                   .toHex()));
    }
    return listing;
}

} // namespace morvane::test
