// Reads ZIP archives that come from outside (a Word file, a project file) over libzip. Every
// archive is treated as hostile: the number of entries, each entry's size and the size of all
// entries read together are held to limits, and the sizes the archive declares are checked before
// a byte is inflated, then held against what really inflates.
//
// Promises to a caller:
// - no entry is inflated whose declared size passes the entry limit or what is left of the total;
// - an entry is read into one buffer of its declared size, in pieces; one that inflates past that
//   size is refused as damaged at the first piece beyond it, so memory never grows past the
//   declared size;
// - an archive that would have libzip read more entries than allowed is refused before libzip
//   reads a single header of it, whether its end records declare them or its central directory
//   holds them (however few the end record declares, libzip reads on while the directory goes);
// - a deflated entry is inflated here, a bounded slice of its stored bytes at a time, and its
//   checksum and size checked at its end; whoever reads it may count each slice and stop;
// - every refusal is a ZipReadException naming the reason, which each caller words for its author.
#pragma once

#include "core/base/morvane_exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace morvane {

struct ZipReadLimits
{
    qint64 maxEntries = std::numeric_limits<qint64>::max();
    // Bytes one entry may inflate to, and all entries read from one archive together (equal to a
    // limit is allowed).
    qint64 maxEntryBytes = std::numeric_limits<qint64>::max();
    qint64 maxTotalBytes = std::numeric_limits<qint64>::max();
    // Whether the local headers must agree with the central directory before anything is read.
    bool checkConsistency = false;
};

enum class ZipRefusal {
    notArchive, // the bytes are no ZIP archive libzip can open
    // An entry cannot be read: its data, checksum or directory record is broken, or its data runs
    // on past the size its directory record gives.
    damaged,
    tooManyEntries,
    tooLarge, // an entry or all of them pass a size limit
};

// The message is a Russian default; `detail` is libzip's own description, when it gave one.
class ZipReadException : public MorvaneException
{
public:
    ZipReadException(ZipRefusal refusal, QString detail = {});

    ZipRefusal refusal() const { return m_refusal; }
    const QString &detail() const { return m_detail; }

private:
    ZipRefusal m_refusal;
    QString m_detail;
};

class ZipReader
{
public:
    struct Entry
    {
        quint64 index = 0;
        QString name;
        qint64 size = 0; // as declared
        qint64 stored = 0; // what it takes in the archive, as declared
    };

    // Reads `bytes`, which must outlive the reader: a temporary, gone at the end of the call,
    // is refused.
    static ZipReader fromBytes(const QByteArray &bytes, const ZipReadLimits &limits);
    static ZipReader fromBytes(const QByteArray &&bytes, const ZipReadLimits &limits) = delete;
    static ZipReader fromFile(const QString &path, const ZipReadLimits &limits);

    ZipReader(ZipReader &&) noexcept;
    ZipReader &operator=(ZipReader &&) noexcept;
    ~ZipReader();

    qint64 entryCount() const;
    // The entry of that exact name, or none.
    std::optional<Entry> find(const QString &name) const;
    // The file entries in the archive's order (names ending in "/" are folders and left out),
    // refused when one of them alone or their declared sizes together pass the limits: a caller
    // that must not start on an archive it cannot finish checks it all first. `check` sees each
    // entry before its size is counted, and refuses it by throwing.
    QList<Entry> files(const std::function<void(const Entry &)> &check = {}) const;

    // An entry inflated as its caller asks for more, for a reader that parses while it inflates;
    // it reads from the archive, which must outlive it.
    class Stream
    {
    public:
        Stream(Stream &&) noexcept;
        Stream &operator=(Stream &&) noexcept;
        ~Stream();

        // Up to `size` bytes into `into`; 0 at the entry's end. A byte past the declared size
        // refuses the entry as damaged.
        qsizetype read(char *into, qsizetype size);
        // Called with each slice of the entry's bytes as stored in the archive, as it is taken
        // in, before it is inflated, and free to throw to end the reading there: a deflate
        // stream can hold any number of blocks that inflate to nothing, and a read that waited
        // for output would take them all in one call. A slice is at most kStoredSlice bytes.
        void onStored(std::function<void(qint64 bytes)> slice);
        static constexpr qsizetype kStoredSlice = qsizetype(16) << 10;

    private:
        friend class ZipReader;
        struct File;
        explicit Stream(std::unique_ptr<File> file);
        std::unique_ptr<File> m_file;
    };

    // The entry opened for reading, its declared size counted against the total limit.
    Stream stream(const Entry &entry);
    // The entry's bytes, read through stream().
    QByteArray read(const Entry &entry);
    // The same, handed over piece by piece as it inflates, for entries written straight to disk.
    void read(const Entry &entry, const std::function<void(const char *, qsizetype)> &piece);

private:
    struct Archive;
    explicit ZipReader(std::unique_ptr<Archive> archive);

    std::unique_ptr<Archive> m_archive;
};

} // namespace morvane
