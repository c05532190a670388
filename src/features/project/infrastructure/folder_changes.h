// What changed in a working folder since a packing last looked, as the kernel reports it
// (inotify): a packing then reads again only the files written since, and carries the history
// section over without walking ".git", instead of listing and stamping every file on every save.
// The kernel queues each event before the call that caused it returns, so a look sees every change
// finished before it began. Whatever the report cannot vouch for (the first look, a lost event, a
// folder created, moved or removed, a watch refused) is reported as unknown, and the packing then
// walks the folder as it would without a watch.
#pragma once

#include <QSet>
#include <QString>

#include <memory>

namespace morvane {

class FolderChanges
{
public:
    struct Seen
    {
        // Whether `files` names every content file changed: false sends the packing to the walk.
        bool contentKnown = false;
        // Content files (relative paths) created, written, renamed or removed.
        QSet<QString> files;
        // Anything under ".git" changed, or it cannot be told.
        bool historyChanged = true;
    };

    // Watches every folder under `root` from now on; none when the system refuses.
    static std::shared_ptr<FolderChanges> watch(const QString &root);
    ~FolderChanges();
    FolderChanges(const FolderChanges &) = delete;
    FolderChanges &operator=(const FolderChanges &) = delete;

    // What changed since the last look (everything unknown at the first), and a new look begins.
    // One caller at a time per folder; folders may be looked at from several threads at once.
    Seen take();
    // The last look was not used (its packing failed): the next one reports everything unknown.
    void forgetLastLook();

    struct Private;

private:
    explicit FolderChanges(QString root);
    QString m_root;
};

} // namespace morvane
