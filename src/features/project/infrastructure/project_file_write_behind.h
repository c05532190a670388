// The new project file begun while a packing still seals it: a worker of its own begins the file
// and writes the pieces it is handed, in turn, while the packing makes the next ones. The packing
// then writes the rest and commits the file.
#pragma once

#include "core/io/atomic_file.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace morvane {

class ProjectFileWriteBehind
{
public:
    // Begins the replacement of `projectFile`, only where its folder still is (a replacement that
    // cannot be begun is left to the packing, which says why).
    explicit ProjectFileWriteBehind(const QString &projectFile);
    // Waits for the worker.
    ~ProjectFileWriteBehind();
    ProjectFileWriteBehind(const ProjectFileWriteBehind &) = delete;
    ProjectFileWriteBehind &operator=(const ProjectFileWriteBehind &) = delete;

    // Hands `bytes` to be written at `offset` of the new file; from any thread.
    void write(qint64 offset, QByteArray bytes);
    // Waits until everything handed is written; the file, or null when it could not be begun.
    // Nothing is handed after this.
    AtomicFileWriting *finish();

private:
    void run(const QString &projectFile);

    std::mutex m_mutex;
    std::condition_variable m_handed;
    QList<std::pair<qint64, QByteArray>> m_pieces;
    bool m_finishing = false;
    std::optional<AtomicFileWriting> m_file;
    QFuture<void> m_worker;
};

} // namespace morvane
