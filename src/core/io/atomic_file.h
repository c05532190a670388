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

// A replacement of a file whose bytes are put where they belong, in any order and from any
// thread, while the rest of them are still being made: a save puts on disk what it already knows
// of the new file before it knows all of it. The temporary file is made beside the target at the
// first write, by whichever thread comes first. The target is untouched until commit(); a writer
// dropped before that removes its temporary file.
class AtomicFileWriter
{
public:
    // Unless `makeFolder` is false, missing folders on the way to `path` are made first; a
    // caller that checks the folder is still there itself (a disk unplugged) asks for that.
    explicit AtomicFileWriter(QString path, bool makeFolder = true);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Throws FileWriteException.
    void write(qint64 offset, QByteArrayView bytes);
    // The same, for work done ahead of a commit: false instead of an exception, and the caller
    // writes the bytes again before the commit, which then reports what went wrong.
    bool tryWrite(qint64 offset, QByteArrayView bytes) noexcept;

    enum class Finish {
        // Synced, and the file's descriptor kept open in the result.
        durableKeptOpen,
        durable,
        // Neither synced nor kept (replaceFileWithoutSync).
        withoutSync,
    };
    // Makes the file `size` bytes long, syncs it, calls hooks.beforeRename, puts it in the
    // target's place and syncs the folder, as `finish` says. Called once, after every write has
    // returned. Throws FileWriteException; the target is then as it was.
    std::shared_ptr<KeptFile> commit(qint64 size, const AtomicWriteHooks &hooks = {},
        Finish finish = Finish::durableKeptOpen);

private:
    // The temporary file's descriptor, made on first use; -1 with errno set when it cannot be.
    int descriptor() noexcept;
    [[noreturn]] void failWith(int error) const;

    const QString m_path;
    const bool m_makeFolder;
    // How the temporary file's making went, guarded for the threads that may come first.
    struct Opening;
    const std::unique_ptr<Opening> m_opening;
    QByteArray m_temporary;
    int m_descriptor = -1;
};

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
