#include "features/project/infrastructure/folder_changes.h"

#include "features/project/infrastructure/mrv_container_codec.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

// A file's bytes change through a write, a truncation or a rename over it; a folder's listing
// through a creation, a removal or a rename in it.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE
    | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW
    | IN_EXCL_UNLINK;

FolderChanges::Seen unknown()
{
    return {};
}

FolderChanges::Seen nothingYet()
{
    return { true, {}, false };
}

} // namespace

// One inotify instance for the whole process: the system grants each user only a few, and every
// open project would otherwise hold one. Its events are handed to the folder each belongs to.
struct FolderChanges::Private
{
    struct Watched
    {
        FolderChanges *owner;
        QString relative; // "" for the root
    };
    struct State
    {
        Seen seen = unknown();
        QSet<int> watches;
        // Events were lost, or a folder moved: the watches are laid again at the next look.
        bool rewatch = false;
        // A watch was refused: every look reports everything unknown.
        bool refused = false;
    };

    std::mutex mutex;
    int fd = -1;
    QHash<int, QList<Watched>> watches;
    QHash<FolderChanges *, State> states;

    static Private &instance()
    {
        static Private watcher;
        return watcher;
    }

    void addTree(FolderChanges *owner, State &state, const QString &relative)
    {
        const QByteArray path
            = QFile::encodeName(relative.isEmpty() ? owner->m_root : owner->m_root + u'/' + relative);
        const int watch = ::inotify_add_watch(fd, path.constData(), kMask);
        if (watch < 0) {
            // A folder already gone was reported by its parent's event.
            if (errno != ENOENT && errno != ENOTDIR)
                state.refused = true;
            return;
        }
        QList<Watched> &owners = watches[watch];
        const bool known = std::any_of(owners.cbegin(), owners.cend(), [&](const Watched &w) {
            return w.owner == owner && w.relative == relative;
        });
        if (!known)
            owners.append({ owner, relative });
        state.watches.insert(watch);

        // Listed after the watch is laid: a folder made since shows in the listing or as an event.
        DIR *listing = ::opendir(path.constData());
        if (!listing)
            return;
        while (const dirent *entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                folder = ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISDIR(info.st_mode);
            }
            if (folder) {
                const QString name = QFile::decodeName(entry->d_name);
                addTree(owner, state, relative.isEmpty() ? name : relative + u'/' + name);
            }
        }
        ::closedir(listing);
    }

    void unwatch(FolderChanges *owner, State &state)
    {
        for (const int watch : std::as_const(state.watches)) {
            auto found = watches.find(watch);
            if (found == watches.end())
                continue;
            found->removeIf([owner](const Watched &w) { return w.owner == owner; });
            if (found->isEmpty()) {
                watches.erase(found);
                ::inotify_rm_watch(fd, watch);
            }
        }
        state.watches.clear();
    }

    static void markChanged(State &state, const QString &path)
    {
        if (path.isEmpty()) {
            state.seen.contentKnown = false;
            state.seen.historyChanged = true;
        } else if (MrvContainerCodec::isHistoryPath(path)) {
            state.seen.historyChanged = true;
        } else {
            state.seen.contentKnown = false;
        }
    }

    void dispatch(const inotify_event &event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            for (State &state : states)
                state.rewatch = true;
            return;
        }
        const auto found = watches.constFind(event.wd);
        if (found == watches.cend())
            return; // a watch already taken away
        const QList<Watched> owners = *found;
        const QString name = event.len > 0 ? QFile::decodeName(event.name) : QString();
        for (const Watched &watched : owners) {
            State &state = states[watched.owner];
            const QString path = name.isEmpty() ? watched.relative
                : watched.relative.isEmpty()    ? name
                                                : watched.relative + u'/' + name;
            if (event.mask & IN_IGNORED) {
                state.watches.remove(event.wd);
                markChanged(state, watched.relative);
            } else if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                markChanged(state, watched.relative);
                if (event.mask & IN_MOVE_SELF)
                    state.rewatch = true;
            } else if (event.mask & IN_ISDIR) {
                markChanged(state, path);
                // The paths kept for the folders under a moved one are no longer theirs.
                if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO))
                    state.rewatch = true;
                else if (event.mask & IN_CREATE)
                    addTree(watched.owner, state, path);
            } else if (MrvContainerCodec::isHistoryPath(path)) {
                state.seen.historyChanged = true;
            } else {
                state.seen.files.insert(path);
            }
        }
        if (event.mask & IN_IGNORED)
            watches.remove(event.wd);
    }

    void drain()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t read = ::read(fd, buffer, sizeof buffer);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0) {
                // EAGAIN: nothing more. Anything else means events may be lost.
                if (read < 0 && errno != EAGAIN) {
                    for (State &state : states)
                        state.rewatch = true;
                }
                return;
            }
            for (ssize_t at = 0; at < read;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                dispatch(*event);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
};

FolderChanges::FolderChanges(QString root)
    : m_root(std::move(root))
{ }

std::shared_ptr<FolderChanges> FolderChanges::watch(const QString &root)
{
    // Made before the lock is taken, so that giving it up below runs its destructor after.
    std::shared_ptr<FolderChanges> changes(new FolderChanges(root));
    Private &watcher = Private::instance();
    const std::lock_guard lock(watcher.mutex);
    if (watcher.fd < 0)
        watcher.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watcher.fd < 0)
        return nullptr;
    Private::State &state = watcher.states[changes.get()];
    watcher.addTree(changes.get(), state, QString());
    if (state.refused || state.watches.isEmpty()) {
        watcher.unwatch(changes.get(), state);
        watcher.states.remove(changes.get());
        if (watcher.states.isEmpty()) {
            ::close(watcher.fd);
            watcher.fd = -1;
        }
        changes->m_root.clear();
        return nullptr;
    }
    return changes;
}

FolderChanges::~FolderChanges()
{
    Private &watcher = Private::instance();
    const std::lock_guard lock(watcher.mutex);
    const auto found = watcher.states.find(this);
    if (found == watcher.states.end())
        return;
    // Events still queued for this folder's watches go to it, not to a watch given their number.
    watcher.drain();
    watcher.unwatch(this, *found);
    watcher.states.erase(found);
    if (watcher.states.isEmpty()) {
        ::close(watcher.fd);
        watcher.fd = -1;
        watcher.watches.clear();
    }
}

FolderChanges::Seen FolderChanges::take()
{
    Private &watcher = Private::instance();
    const std::lock_guard lock(watcher.mutex);
    watcher.drain();
    Private::State &state = watcher.states[this];
    if (state.rewatch) {
        state.rewatch = false;
        watcher.unwatch(this, state);
        state.refused = false;
        watcher.addTree(this, state, QString());
        state.seen = unknown();
    }
    Seen seen = state.refused ? unknown() : std::move(state.seen);
    state.seen = nothingYet();
    return seen;
}

void FolderChanges::forgetLastLook()
{
    Private &watcher = Private::instance();
    const std::lock_guard lock(watcher.mutex);
    watcher.states[this].seen = unknown();
}

} // namespace morvane
