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
