#include "features/project/infrastructure/project_open_workers.h"

#include "core/base/background.h"
#include "features/project/infrastructure/history_folder_fingerprint.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_errors.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/sealed_history.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace morvane {
namespace {

[[noreturn]] void failToRead(const QFile &file)
{
    throw MorvaneException(
        QStringLiteral("Не удалось прочитать файл проекта: %1").arg(file.errorString()));
}

void openForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        failToRead(file);
}

QByteArray readExactly(QFile &file, qint64 size)
{
    QByteArray bytes = file.read(size);
    if (bytes.size() != size && file.error() != QFileDevice::NoError)
        failToRead(file);
    return bytes;
}

QByteArray readProjectFile(const QString &path)
{
    QFile file(path);
    openForReading(file);
    return file.readAll();
}

// The file's beginning up to the end of its content section, and the file's length: opening the
// book reads neither more nor less, whatever the size of the history after it.
// The checks run on the beginning against the whole length, in the order a read of the whole
// file would run them, so every damaged file fails with the same message.
struct ContentPart
{
    QByteArray bytes;
    qint64 fileSize = 0;
    int formatVersion = 0;
};

ContentPart readContentPart(const QString &path)
{
    QFile file(path);
    openForReading(file);
    ContentPart part;
    part.fileSize = file.size();
    part.bytes = readExactly(
        file, std::min(part.fileSize, qint64(MrvContainerCodec::kSectionTableEnd)));
    part.formatVersion = MrvContainerCodec().formatVersionOf(part.bytes);
    const qint64 extent = MrvContainerCodec::contentExtent(part.bytes, part.fileSize);
    part.bytes.append(readExactly(file, extent - part.bytes.size()));
    if (part.bytes.size() != extent)
        throw MrvFormatException(mrv_messages::damagedSectionTable());
    return part;
}

struct HistoryOutcome
{
    qint64 elapsedMs = 0;
    SealedHistory history;
    std::exception_ptr failure;
};

} // namespace

QFuture<QMap<QString, qint64>> ProjectOpenWorkers::unpackContent(
    const QString &projectFile, const QString &folder, const ProjectKey &key)
{
    const QByteArray keyBytes = key.rawBytes();
    return runWorker(QStringLiteral("morvane-project-open"), [projectFile, folder, keyBytes] {
        QMap<QString, qint64> timing;
        QElapsedTimer clock;
        clock.start();
        const ContentPart part = readContentPart(projectFile);
        timing.insert(QStringLiteral("readMs"), clock.elapsed());
        timing.insert(QStringLiteral("fileBytes"), part.fileSize);
        timing.insert(QStringLiteral("formatVersion"), part.formatVersion);
        const MorvaneProjectBundle content = MrvContainerCodec().decodeContent(
            part.bytes, ProjectKey(keyBytes), [&timing](const QString &stage, auto spent) {
                timing.insert(stage + QStringLiteral("Ms"), spent.count() / 1000);
            });
        clock.restart();
        ProjectWorkspace(folder).restoreFrom(content);
        timing.insert(QStringLiteral("restoreMs"), clock.elapsed());
        timing.insert(QStringLiteral("files"), content.size());
        return timing;
    });
}

QFuture<qint64> ProjectOpenWorkers::restoreHistory(
    const QString &projectFile, const QString &folder, const ProjectKey &key)
{
    const QByteArray keyBytes = key.rawBytes();
    ProjectWriteQueue *queue = &ProjectWriteQueue::of(folder);
    QFuture<qint64> restored
        = runWorker(QStringLiteral("morvane-project-history"), [projectFile, folder, keyBytes] {
              HistoryOutcome outcome;
              QElapsedTimer clock;
              clock.start();
              const ProjectKey key(keyBytes);
              try {
                  const QByteArray bytes = readProjectFile(projectFile);
                  // Kept before anything can fail, so that a failed restore still has it.
                  outcome.history.section
                      = MrvContainerCodec::sealedHistorySectionOf(bytes).value_or(QByteArray());
                  outcome.history.keyDigest = SealedHistory::digestOf(key);
                  if (const auto history = MrvContainerCodec().decodeHistory(bytes, key))
                      ProjectWorkspace(folder).restoreFrom(*history);
                  outcome.history.folderFingerprint = HistoryFolderFingerprint::of(folder);
              } catch (...) {
                  outcome.failure = std::current_exception();
              }
              outcome.elapsedMs = clock.elapsed();
              return outcome;
          }).then(queue, [queue](const HistoryOutcome &outcome) {
              if (outcome.failure) {
                  queue->setPinnedHistory(outcome.history);
                  std::rethrow_exception(outcome.failure);
              }
              queue->setSealedHistory(outcome.history);
              return outcome.elapsedMs;
          });
    WorkspaceHistoryRestore::registerTask(folder, QFuture<void>(restored));
    return restored;
}

} // namespace morvane
