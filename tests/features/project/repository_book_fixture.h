// A small book for the repository tests: a new project file with the chapters c1, c2 and c3, all
// fixed in its history, and the repository over it.
#pragma once

#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "project_flow_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace morvane::test {

inline MorvaneDocument chapter(const QString &id, const QString &title, const QString &text)
{
    return MorvaneDocument(
        id, title, { MorvaneBlock::plain(id + "-b1", MorvaneBlockType::paragraph, text) });
}

inline QStringList idsOf(const BookOutline &outline)
{
    QStringList ids;
    for (const ChapterRef &ref : outline.chapters())
        ids.append(ref.id());
    return ids;
}

// A new project with the chapters c1, c2, c3 (c1 is the entry chapter), all fixed in the history.
struct Book
{
    QTemporaryDir folder;
    std::unique_ptr<LocalProjectRepository> repository = createDefaultProjectRepository();
    std::optional<ProjectSession> session;

    Book()
    {
        LocalProjectCreationCoordinator creator(
            std::make_unique<test::AnsweredSaveLocation>(folder.filePath("Книга.mrv")),
            std::make_unique<LibGit2Service>(), std::make_unique<MrvProjectStore>(),
            std::make_unique<PrototypeProjectKeyProvider>());
        const std::optional<ProjectSession> created
            = await(creator.createBlankProject(CreateProjectRequest("Книга", "Анна")));
        const QString first = created->entryDocument().id();
        // Give the chapters short ids, so tests read plainly.
        ProjectWorkspace workspace(created->workspacePath());
        QFile::remove(QDir(workspace.root()).filePath(ProjectWorkspace::documentPath(first)));
        for (const QString id : { "c1", "c2", "c3" })
            workspace.writeJson(ProjectWorkspace::documentPath(id),
                DocumentJsonCodec::encode(chapter(id, "Глава " + id, "Текст " + id)));
        workspace.writeOrder({ "c1", "c2", "c3" });
        workspace.updateManifest({ { "entryDocumentId", "c1" } });
        session = created;
        await(repository->fixateChanges(*session, "Три главы"));
    }
    // Waits for what the test left running before the folder goes. A restore a test registered
    // and left unfinished (it returned at a failed check) is cancelled as its promise goes, and
    // its failure is not the fixture's to throw: out of a destructor it would end the whole run
    // and hide the check that failed.
    ~Book()
    {
        const auto settled = [](const QFuture<void> &future) {
            try {
                await(future);
            } catch (...) { }
        };
        settled(WorkspaceHistoryRestore::whenReady(session->workspacePath()));
        settled(ProjectWriteQueue::of(session->workspacePath()).whenSettled());
        ProjectWorkspace::removeFolder(session->workspacePath());
    }
    ProjectWorkspace workspace() const { return ProjectWorkspace(session->workspacePath()); }
    QString entry() const
    {
        return json::stringOr(*workspace().readJson("manifest.json"), "entryDocumentId");
    }
    QByteArray fileBytes() const
    {
        QFile file(session->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The commit messages of the history the project file holds, newest first, without the
    // trailing newline.
    QStringList commitMessagesInFile() const
    {
        const std::optional<MorvaneProjectBundle> history = MrvContainerCodec().decodeHistory(
            fileBytes(), PrototypeProjectKeyProvider().projectKey());
        QTemporaryDir unpacked;
        ProjectWorkspace(unpacked.path()).restoreFrom(*history);
        QStringList messages;
        for (const GitSnapshot &snapshot : await(LibGit2Service().listSnapshots(unpacked.path())))
            messages.append(snapshot.message().trimmed());
        return messages;
    }
    // The chapter's text as the project file holds it, read with the project's own reader; empty
    // when the file has no such chapter.
    QString chapterInFile(const QString &id) const
    {
        const QByteArray file = fileBytes();
        if (file.isEmpty())
            return {};
        const std::optional<QByteArray> bytes
            = MrvContainerCodec()
                  .decodeContent(file, PrototypeProjectKeyProvider().projectKey())
                  .bytesAt(ProjectWorkspace::documentPath(id));
        if (!bytes)
            return {};
        const std::optional<Json> object = json::parse(*bytes);
        return object ? DocumentJsonCodec::decode(*object).blocks().first().text() : QString();
    }
    int historySize() { return await(repository->readHistory(*session)).size(); }
    QString lastMessage() { return await(repository->readHistory(*session)).first().description(); }
};

} // namespace morvane::test
