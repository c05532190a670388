// The real repository with a script laid over it: every call is logged ("readChapter c2"), and a
// test can hold the calls of one operation until it lets them go, or make the next one fail.
#pragma once

#include "features/project/application/project_repository.h"

#include <QHash>
#include <QObject>
#include <QPromise>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace morvane::test {

class ScriptedRepository : public QObject, public ProjectRepository
{
public:
    explicit ScriptedRepository(ProjectRepository &real)
        : m_real(real)
    {
    }

    QStringList calls;
    // When set, a whole-book reading of a chapter takes what it returns, if anything, instead
    // of the project's chapter (and is logged as "readChapter <id>" all the same).
    std::function<std::optional<QFuture<MorvaneDocument>>(const QString &chapterId)> chapterReads;
    // When set, a whole-book reading that can take chapters undecoded gets the files themselves
    // (logged as "readChapterFile <id>"); otherwise it gets them decoded, through the reads above.
    bool filesUndecoded = false;
    // Calls of `operation` that start only after release(operation).
    void hold(const QString &operation);
    void release(const QString &operation);
    // The next call of `operation` fails with `message` (without reaching the project).
    void failNext(const QString &operation, const QString &message);
    int count(const QString &operation) const;
    // Makes the project file look behind the folder, as after a failed packing.
    void setFileLagging(bool lagging) { m_lagging = lagging; }
    bool projectFileMayLag(const ProjectSession &session) const override
    {
        return m_lagging || m_real.projectFileMayLag(session);
    }

    QFuture<MorvaneDocument> readChapter(const ProjectSession &session,
                                         const QString &chapterId) override;
    QFuture<MorvaneDocument> readChapterInBackground(
        const ProjectSession &session, const QString &chapterId) override;
    QFuture<ChapterFile> readChapterFileInBackground(
        const ProjectSession &session, const QString &chapterId) override;
    // The project's own readers, logged as the reads above are, while nothing is scripted for
    // them; a scripted read has none, so that the reading waits for the read above.
    std::function<MorvaneDocument()> chapterReader(
        const ProjectSession &session, const QString &chapterId) override;
    std::function<ChapterFile()> chapterFileReader(
        const ProjectSession &session, const QString &chapterId) override;
    QFuture<void> save(const ProjectSession &session, const MorvaneDocument &chapter) override;
    QFuture<BookOutline> readOutline(const ProjectSession &session) override;
    QFuture<BookOutline> addChapter(const ProjectSession &session, const MorvaneDocument &chapter,
                                    const std::optional<MorvaneDocument> &currentDocument,
                                    const std::optional<BookOutline> &currentOutline,
                                    std::shared_ptr<WorkProgress> progress) override;
    QFuture<BookOutline> deleteChapter(const ProjectSession &session, const QString &chapterId,
                                       const std::optional<MorvaneDocument> &currentDocument,
                                       const std::optional<BookOutline> &currentOutline) override;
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
    QFuture<BookOutline> takeBackKeptText(
        const ProjectSession &session, const QString &keptFolder) override;
    QFuture<QList<ProjectHistoryEntry>> readHistory(const ProjectSession &session) override;
    QFuture<QList<ProjectHistoryEntry>> readHistoryOutline(const ProjectSession &session) override;
    QFuture<void> fixateAndCreateVersion(const ProjectSession &session, const QString &message,
                                         const ProjectVersion &version) override;
    QFuture<QList<WorkingChange>> readWorkingChanges(const ProjectSession &session) override;
    QFuture<bool> fixateChanges(const ProjectSession &session, const QString &message) override;
    QFuture<void> createVersion(const ProjectSession &session,
                                const ProjectVersion &version) override;

private:
    template<typename T>
    QFuture<T> run(const QString &operation, const QString &argument,
                   std::function<QFuture<T>()> call);

    ProjectRepository &m_real;
    QHash<QString, std::shared_ptr<QPromise<void>>> m_holds;
    QHash<QString, QString> m_failures;
    bool scripted(const QString &operation) const
    {
        return m_holds.contains(operation) || m_failures.contains(operation);
    }
    bool m_lagging = false;
};

} // namespace morvane::test
