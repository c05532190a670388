/*
 * Writes a file on one worker while the producer is still making its pieces. write() queues a
 * piece under the mutex and wakes the worker, which takes the whole queue at once and writes it
 * with the mutex released, so a slow disk does not block write().
 */
#include "features/project/infrastructure/project_file_write_behind.h"

#include "core/base/background.h"
#include "core/base/morvane_exception.h"

#include <QFileInfo>

namespace morvane {

ProjectFileWriteBehind::ProjectFileWriteBehind(const QString &projectFile)
{
    m_worker = runWorker(QStringLiteral("morvane-project-write"),
        [this, projectFile] { run(projectFile); });
}

ProjectFileWriteBehind::~ProjectFileWriteBehind()
{
    // Harmless after an earlier finish(): the flag is already set and the worker has ended.
    finish();
}

void ProjectFileWriteBehind::write(qint64 offset, QByteArray bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pieces.append({ offset, std::move(bytes) });
    }
    m_handed.notify_one();
}

AtomicFileWriting *ProjectFileWriteBehind::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_handed.notify_one();
    m_worker.waitForFinished();
    // The worker has ended, so m_file is read without the mutex. It stays owned by this object.
    return m_file ? &*m_file : nullptr;
}

void ProjectFileWriteBehind::run(const QString &projectFile)
{
    try {
        if (QFileInfo(QFileInfo(projectFile).absolutePath()).isDir())
            m_file.emplace(projectFile);
    } catch (const FileWriteException &) {
    }
    for (;;) {
        QList<std::pair<qint64, QByteArray>> pieces;
        {
            std::unique_lock lock(m_mutex);
            m_handed.wait(lock, [this] { return m_finishing || !m_pieces.isEmpty(); });
            // Empty here means finishing: pieces still queued are written before the worker
            // leaves.
            if (m_pieces.isEmpty())
                return;
            pieces = std::exchange(m_pieces, {});
        }
        if (m_file) {
            for (const auto &[offset, bytes] : std::as_const(pieces))
                m_file->writeAt(offset, bytes);
        }
    }
}

} // namespace morvane
