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

    // All the parts an import reads together, counted in their text as it is read (see
    // DocxPackageReader): the text's part at its cap and as much again as a part of styles or
    // lists may take.
    static constexpr qint64 kMaxPackageBytes = qint64(264) << 20;
    // The most a part whose text takes `textBytes` in UTF-8 may take in the archive: UTF-32
    // stores every character in four bytes, no character takes fewer than one in UTF-8, and a
    // byte order mark may come first.
    static constexpr qint64 kMaxStoredBytesPerTextByte = 4;
    static constexpr qint64 storedBytesFor(qint64 textBytes)
    {
        return kMaxStoredBytesPerTextByte * (textBytes + 1);
    }
    // No archive inflates to gigabytes.
    static constexpr qint64 kMaxStoredPackageBytes
        = kMaxStoredBytesPerTextByte * (kMaxPackageBytes + 1);
    static constexpr ZipReadLimits kLimits { 10000, kMaxStoredPackageBytes, kMaxStoredPackageBytes,
        true };

    // The archive opened for reading. Throws WordFormatException: not a ZIP (with what Word keeps
    // in its own containers named), empty, or of too many entries.
    static ZipReader open(const QByteArray &archive, const ZipReadLimits &limits = kLimits);
    // A refusal of the ZIP reader in the author's words.
    [[noreturn]] static void refuse(const ZipReadException &error, const QByteArray &archive);

    // The wanted parts that the archive holds (a missing one is simply absent). Throws
    // WordFormatException as open() does, and when a part or all of them are too large.
    static QHash<QString, QByteArray> read(const QByteArray &archive, const QStringList &wanted,
        const ZipReadLimits &limits = kLimits);
};

} // namespace morvane
