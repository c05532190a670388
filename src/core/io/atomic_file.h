// Durable atomic replacement of a file: the new bytes go to a temporary file in the same folder,
// are flushed and synced, then renamed over the target, and the folder is synced. A failure at
// any moment leaves the old file as it was. Every file the system writes goes through here.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace morvane {

struct AtomicWriteHooks
{
    // Called with the temporary file's path after it is synced and before the rename; a test
    // throws here to show that the target is left untouched.
    std::function<void(const QString &temporaryPath)> beforeRename;
};

// Throws FileWriteException with a Russian message on failure.
void writeFileAtomically(const QString &path, const QByteArray &bytes,
                         const AtomicWriteHooks &hooks = {});
// The file is the parts one after another. Writing them from where they lie spares a large file
// a copy into one fresh buffer, which costs as much as the write itself.
void writeFileAtomically(const QString &path, const QList<QByteArrayView> &parts,
                         const AtomicWriteHooks &hooks = {});

class KeptFile;

// A replacement of a file written in pieces, at any offsets and from any threads at once, before
// it takes the file's place: for a writer whose bytes are ready in turns, which writes each as
// soon as it is. Nothing happens to the file itself until commit(); destroyed without one, the
// temporary file goes.
class AtomicFileWriting
{
public:
    // Creates the temporary file beside `path`; throws FileWriteException.
    explicit AtomicFileWriting(const QString &path);
    ~AtomicFileWriting();
    AtomicFileWriting(const AtomicFileWriting &) = delete;
    AtomicFileWriting &operator=(const AtomicFileWriting &) = delete;

    // Puts `bytes` at `offset`; calls for different ranges may run at once. A failure is kept and
    // reported by commit().
    void writeAt(qint64 offset, QByteArrayView bytes);
    // The new file is the first `size` bytes written (what lies beyond is cut); it is synced when
    // `durable`, `hooks.beforeRename` is called, and it takes the file's place. Throws
    // FileWriteException, leaving the file as it was.
    void commit(qint64 size, const AtomicWriteHooks &hooks = {}, bool durable = true);
    // The same, durable, keeping the new file open.
    std::shared_ptr<KeptFile> commitKeepingOpen(qint64 size, const AtomicWriteHooks &hooks = {});

private:
    [[noreturn]] void discard(const QString &reason);
    // Returns the descriptor with `keepOpen`, else -1.
    int finish(qint64 size, const AtomicWriteHooks &hooks, bool durable, bool keepOpen);

    const QString m_path;
    QByteArray m_temporary;
    int m_descriptor = -1;
    std::atomic<int> m_error { 0 };
    std::atomic<qint64> m_end { 0 };
};

// An open descriptor of a file written here. While it is open, a later replacement of the file only
// unlinks it, and the file system frees its blocks when the descriptor closes: on ext4 freeing a
// file of a few megabytes costs as much as writing it, and a caller that replaces the same file
// again and again closes the descriptor where nobody waits for it. Closing twice is harmless; the
// destructor closes what is still open.
class KeptFile
{
public:
    KeptFile(int descriptor, QString path);
    ~KeptFile();
    KeptFile(const KeptFile &) = delete;
    KeptFile &operator=(const KeptFile &) = delete;

    void close();
    // The absolute path the file was written to.
    const QString &path() const { return m_path; }
    // Whether the file now at its path is still this one: false when something else has been put
    // in its place, or the descriptor is closed; true when nothing is there.
    bool isStillThere() const;

private:
    std::atomic<int> m_descriptor;
    const QString m_path;
};

// writeFileAtomically, keeping the new file open.
std::shared_ptr<KeptFile> writeFileAtomicallyKeepingOpen(
    const QString &path, const QList<QByteArrayView> &parts, const AtomicWriteHooks &hooks = {});

// The same replacement without waiting for the disk, for a scratch copy whose durable home is
// another file: readers still see the old bytes or the new ones, never a mix, but after a power
// loss the file may hold either. Whoever keeps such a copy as the only one syncs it first
// (syncFileSystemOf).
void replaceFileWithoutSync(const QString &path, const QByteArray &bytes);
// Waits until everything written to the file system that holds `path` is on disk; false when it
// could not be asked for.
bool syncFileSystemOf(const QString &path);

// Whether `fileName` is a temporary file of an atomic write (".<name>.tmp-<pid>-XXXXXX", or the
// older ".<name>.tmp-XXXXXX"): never a file of its own.
bool isAtomicWriteLeftover(const QString &fileName);

// Removes the temporary files that writes of `path` left beside it when their process was
// killed: those of processes that no longer run, and this process's own, so the caller makes
// sure no write of `path` is running in this process. Answers how many went.
int removeStaleAtomicWriteLeftovers(const QString &path);

} // namespace morvane
