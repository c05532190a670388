// The ZIP archive inside a section of a project file, built and read in memory with libzip:
// one deflated entry per file, names are the relative paths in UTF-8, no directory entries.
#pragma once

#include "features/project/domain/morvane_project_bundle.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

namespace morvane {

class MrvZipArchive
{
public:
    // At most this many bytes are unpacked from one archive (equal is allowed).
    static constexpr qint64 kMaxUnpackedBytes = qint64(1) << 30;
    // Fast enough to seal a whole book on every save; the text still shrinks several times.
    static constexpr int kDeflateLevel = 1;

    // An archive and the files it was built from (in the archive's order). Building again with
    // it keeps the compressed entry of each file whose path and bytes are unchanged where it lies
    // and puts the others after them, so a save deflates only what changed since, and writes
    // again only what follows the first entry that changed.
    // Parts of a buffer, one after another: where each begins and how many bytes it holds.
    using Spans = QList<std::pair<qsizetype, qsizetype>>;

    // Told, as an archive is built, how many bytes of the files it deflates it has deflated, of
    // how many: deflating is most of what building a large archive costs.
    using Deflating = std::function<void(qint64 done, qint64 whole)>;

    struct Built
    {
        QByteArray archive;
        MorvaneProjectBundle sources;
        // The parts of the archive it was built from that it begins with, as far as the building
        // knows without comparing them: that archive's first bytes, or its entries moved up.
        Spans keptFromPrevious;
    };

    // The paths are taken as they are: the caller has checked them.
    static QByteArray build(const QList<MorvaneProjectBundle::Entry> &entries);
    static Built build(const QList<MorvaneProjectBundle::Entry> &entries, const Built &previous,
        const Deflating &deflating = {});
    // Copies from the archive `earlier` the compressed entry of every path in `copied` instead of
    // deflating it: the bytes of those entries are not looked at, and may be left empty. A path
    // in `copied` that `earlier` lacks, or holds more than once, fails.
    static QByteArray build(const QList<MorvaneProjectBundle::Entry> &entries,
        const QByteArray &earlier, const QSet<QString> &copied);
    // The names of the file entries held once, from the central directory alone: nothing is
    // inflated. A name held more than once is left out (see repeatedNames).
    static QSet<QString> fileNames(const QByteArray &archive);
    // The names an archive (its entries' names in its order) holds more than once. The program
    // never writes one, but a file made by hand may. A reading keeps the last copy of such a path,
    // and so does the folder it is unpacked into; a save therefore never keeps or copies an entry
    // of that name from the earlier archive, and writes the path once, from what it is given.
    static QSet<QString> repeatedNames(const QStringList &names);
    // Whether every entry is a file stored deflated, as this program writes them: only such an
    // archive is changed where it lies by a later save, which keeps the entries it does not
    // change as they are; another is built anew.
    static bool isAllDeflated(const QByteArray &archive);
    // The parts of `archive` that an archive built from it begins with when the files at
    // `changed` are the only ones that change: every other entry, from its local header to the
    // next one's, in the archive's order, up to its central directory. Empty when the directory
    // is not a plain one (ZIP64, a comment, entries out of their order or overlapping, sizes
    // after the data): such an archive is changed by libzip alone.
    static Spans keptWhenChanging(
        const QByteArray &archive, const QSet<QString> &changed);

    // Skips directory entries; checks every path, and the running total of the declared sizes
    // before each entry is unpacked, and refuses an entry that unpacks past its declared size as
    // damaged.
    // Throws MrvFormatException (ZIP errors keep libzip's own description).
    static MorvaneProjectBundle read(const QByteArray &archive);
    // The files of one part of `parts` (every `parts`-th from the `part`-th, in their order), for
    // reading an archive side by side: every entry is checked as read() checks it, and also by
    // `requirePath`, before the first is unpacked. joinParts puts the parts back in the
    // archive's order: together they hold what read() does.
    static QList<MorvaneProjectBundle::Entry> readPart(const QByteArray &archive, int part,
        int parts, const std::function<void(const QString &path)> &requirePath = {});
    static QList<MorvaneProjectBundle::Entry> joinParts(
        const QList<QList<MorvaneProjectBundle::Entry>> &parts);
    // Unpacks the archive in the file `archiveFile` into `folder`, one piece of one entry at a
    // time. Every entry is checked as read() checks it, and also by `requirePath`, before the
    // first file is written; only an entry that unpacks past its declared size can fail after.
    static void extract(const QString &archiveFile, const QString &folder,
        const std::function<void(const QString &path)> &requirePath);

    // The path rules for every path written to or read from a project file.
    static bool isAllowedPath(const QString &path);
    static void requireAllowedPath(const QString &path);
};

} // namespace morvane
