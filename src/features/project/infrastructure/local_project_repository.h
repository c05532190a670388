// The repository of an open project over its working folder, the packing store, the history
// engine and the project key. Every operation checks that the working folder is still there,
// changes files in it and, when it changed something, repacks the project file before it
// completes. Runs on the UI thread; the heavy work runs in the workers of the store and the
// history engine.
#pragma once

#include "core/base/delivered_to.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/stored_chapter_file.h"
#include "features/project/infrastructure/mrv_zip_archive.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace morvane {

class GitService;
class MrvProjectStore;
class PrototypeProjectKeyProvider;
class ProjectWorkspace;

class LocalProjectRepository : public QObject, public ProjectRepository
{
    Q_OBJECT

public:
    LocalProjectRepository(std::unique_ptr<MrvProjectStore> store,
                           std::unique_ptr<GitService> history,
                           std::unique_ptr<PrototypeProjectKeyProvider> keys,
                           QObject *parent = nullptr);
    ~LocalProjectRepository() override;

    QFuture<MorvaneDocument> readChapter(const ProjectSession &session,
                                         const QString &chapterId) override;
    QFuture<MorvaneDocument> readChapterInBackground(const ProjectSession &session,
                                                     const QString &chapterId) override;
    QFuture<ChapterFile> readChapterFileInBackground(
        const ProjectSession &session, const QString &chapterId) override;
    std::function<MorvaneDocument()> chapterReader(
        const ProjectSession &session, const QString &chapterId) override;
    std::function<ChapterFile()> chapterFileReader(
        const ProjectSession &session, const QString &chapterId) override;
    QFuture<void> save(const ProjectSession &session, const MorvaneDocument &chapter) override;
    QFuture<BookOutline> readOutline(const ProjectSession &session) override;
    QFuture<BookOutline>
    addChapter(const ProjectSession &session, const MorvaneDocument &chapter,
               const std::optional<MorvaneDocument> &currentDocument = std::nullopt,
               const std::optional<BookOutline> &currentOutline = std::nullopt,
               std::shared_ptr<WorkProgress> progress = {}) override;
    QFuture<BookOutline>
    deleteChapter(const ProjectSession &session, const QString &chapterId,
                  const std::optional<MorvaneDocument> &currentDocument = std::nullopt,
                  const std::optional<BookOutline> &currentOutline = std::nullopt) override;
    QFuture<BookOutline> reorderChapters(const ProjectSession &session,
                                         const QStringList &order) override;
    QFuture<void> saveChapterTransfer(const ProjectSession &session, const MorvaneDocument &source,
                                      const MorvaneDocument &target) override;
    QFuture<void> saveSettings(const ProjectSession &session, const QString &title,
                               const QString &author, const PageSetup &pageSetup,
                               const DocumentAppearance &appearance,
                               const ProjectCoverChange &coverChange) override;
    QFuture<std::optional<MorvaneDocument>> readChapterAt(const ProjectSession &session,
                                                          const QString &snapshotId,
                                                          const QString &chapterId) override;
    QFuture<MorvaneDocument> restoreChapter(const ProjectSession &session,
                                            const QString &snapshotId,
                                            const QString &chapterId) override;
    QFuture<BookOutline> restoreBook(const ProjectSession &session,
                                     const QString &snapshotId) override;
    QFuture<BookOutline> takeBackKeptText(const ProjectSession &session,
                                          const QString &keptFolder) override;
    bool projectFileMayLag(const ProjectSession &session) const override;
    QFuture<QList<ProjectHistoryEntry>> readHistory(const ProjectSession &session) override;
    QFuture<QList<ProjectHistoryEntry>> readHistoryOutline(const ProjectSession &session) override;
    QFuture<QList<WorkingChange>> readWorkingChanges(const ProjectSession &session) override;
    QFuture<bool> fixateChanges(const ProjectSession &session, const QString &message) override;
    QFuture<void> createVersion(const ProjectSession &session,
                                const ProjectVersion &version) override;
    QFuture<void> fixateAndCreateVersion(const ProjectSession &session, const QString &message,
                                         const ProjectVersion &version) override;

private:
    // The session's working folder; throws ProjectSaveException when it is gone.
    ProjectWorkspace workspaceOf(const ProjectSession &session) const;
    QFuture<void> pack(
        const ProjectSession &session, const MrvZipArchive::Deflating &deflating = {});
    // Packs the file after a commit; once it is written, the history's loose objects are
    // gathered into one pack in the background when they weigh enough, and the file is packed
    // again with them. The caller does not wait for the gathering.
    Delivered<void> packAfterCommit(const ProjectSession &session);
    void gatherHistoryLater(const ProjectSession &session);
    // Runs `step` at its turn in the folder's write order: after every chapter write, packing
    // and history write asked for before it, and before those asked for after it, which wait
    // until its future ends. So a packing never reads ".git" halfway through a commit, and a
    // check or a safety snapshot sees every save asked for before it. The step uses the history
    // engine directly and writes files itself: a write queued from inside it would wait for it.
    QFuture<void> inWriteOrder(const QString &folder, std::function<QFuture<void>()> step);
    // Runs the synchronous `write` of folder files on the UI thread at its turn.
    QFuture<void> writeInOrder(const QString &folder, std::function<void()> write);
    // Commits uncommitted changes with `message`, when there are any (inside a step only).
    QFuture<void> commitIfChanged(const QString &folder, const QString &message);
    // Writes the chapters read from a snapshot, drops the others and rewrites the order and the
    // entry chapter; throws when the snapshot had no chapter.
    static void writeSettings(const ProjectWorkspace &workspace, const QString &title,
                              const QString &author, const PageSetup &pageSetup,
                              const DocumentAppearance &appearance,
                              const ProjectCoverChange &coverChange);
    // Puts the chapters back in their order, each file's bytes as given; the chapters of the
    // book that are not among them go. Throws when not one of them has a file.
    static void writeRestoredBook(
        const ProjectWorkspace &workspace, const QList<StoredChapterFile> &restored);

    std::unique_ptr<MrvProjectStore> m_store;
    std::unique_ptr<GitService> m_history;
    std::unique_ptr<PrototypeProjectKeyProvider> m_keys;
    // The folders whose history is being gathered, each with whether another gathering was asked
    // for meanwhile.
    QHash<QString, bool> m_gathering;
};

// The repository over the real store, history engine and key.
std::unique_ptr<LocalProjectRepository> createDefaultProjectRepository();

} // namespace morvane
