/*
 * Takes one book through create, open, edit and reopen in temporary folders on disk. The .mrv file
 * is the link between the steps: each open unpacks it into a new working folder, so the text found
 * in the last session must have gone through the file. The edit reaches the file through
 * StaticEditor's change signal, ProjectAutosave and the repository's save. Futures are awaited one
 * after another, because each step reads what the one before it left on disk.
 */
#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/history_tracking_policy.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/application/edited_chapter.h"
#include "features/project/application/project_autosave.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "project_flow_test_support.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using test::await;

namespace {


// An editor without a user interface: it holds the chapter in memory, and replace plays the part
// of the author typing. Autosave learns of a change through the signal and can then ask for the
// document and its revision.
class StaticEditor : public QObject, public EditedChapter
{
    Q_OBJECT
public:
    explicit StaticEditor(MorvaneDocument document)
        : document(std::move(document))
    {
    }
    MorvaneDocument document;
    MorvaneDocument currentDocument() const override { return document; }
    qint64 revision() const override { return revisionCount; }
    QMetaObject::Connection onChanged(QObject *context, std::function<void()> listener) override
    {
        // Tying the connection to context makes Qt drop it when that object is destroyed, so the
        // listener is not called after its owner is gone.
        return connect(this, &StaticEditor::changed, context, std::move(listener));
    }
    void replace(const MorvaneDocument &changed)
    {
        document = changed;
        // The document and the count both change before the signal, because directly connected
        // listeners run inside the emit and may read either one.
        ++revisionCount;
        emit this->changed();
    }
    qint64 revisionCount = 0;
signals:
    void changed();
};


// The given path takes the place of the author's answer to the question where to save, so creation
// runs without a dialog.
std::unique_ptr<LocalProjectCreationCoordinator> creator(std::optional<QString> path)
{
    return std::make_unique<LocalProjectCreationCoordinator>(
        std::make_unique<test::AnsweredSaveLocation>(std::move(path)), std::make_unique<LibGit2Service>(),
        std::make_unique<MrvProjectStore>(), std::make_unique<PrototypeProjectKeyProvider>());
}

QString readText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestProjectEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void createOpenEditAutosaveReopen()
    {
        QTemporaryDir books;
        const QString file = books.filePath(QStringLiteral("Тихий сад.mrv"));
        auto create = creator(file);
        // Title and author go in with spaces around them and must come out trimmed: "  Тихий сад "
        // becomes "Тихий сад".
        const std::optional<ProjectSession> created = await(create->createBlankProject(
            CreateProjectRequest(QStringLiteral("  Тихий сад "), QStringLiteral(" Анна "))));
        QVERIFY(created.has_value());
        QCOMPARE(created->title(), QStringLiteral("Тихий сад"));
        QCOMPARE(created->author(), QStringLiteral("Анна"));
        QCOMPARE(created->filePath(), file);
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(readText(created->workspacePath() + "/.gitignore"),
                 QString::fromUtf8(history::ignoreFileText()));

        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        const ProjectSession opened = await(opener.open(file));
        // A folder other than the one used at creation shows that what follows is read from the
        // packed file, not from files that creation left behind.
        QVERIFY(opened.workspacePath() != created->workspacePath());
        QCOMPARE(opened.projectId(), created->projectId());
        QCOMPARE(opened.title(), QStringLiteral("Тихий сад"));
        QCOMPARE(opened.entryDocument(), created->entryDocument());
        QCOMPARE(opened.entryDocument().title(), QStringLiteral("Новая глава"));
        QCOMPARE(opened.entryDocument().blocks().first().text(), QStringLiteral("ГЛАВА I"));

        auto repository = createDefaultProjectRepository();
        const QList<ProjectHistoryEntry> history = await(repository->readHistory(opened));
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().version(), std::optional(QStringLiteral("1")));
        QCOMPARE(history.first().title(), QStringLiteral("Начальная версия"));
        QCOMPARE(readText(opened.workspacePath() + "/.gitignore"),
                 QString::fromUtf8(history::ignoreFileText()));

        // Edit through autosave, as the book session does.
        StaticEditor editor(opened.entryDocument());
        // The callback holds repository and opened by reference. Both are declared before
        // autosave, as is editor, so they are destroyed after it.
        ProjectAutosave autosave(editor, [&](const MorvaneDocument &chapter) {
            return repository->save(opened, chapter);
        });
        QList<MorvaneBlock> blocks = editor.document.blocks();
        // The block keeps its id, so this is an edit of an existing paragraph and not a removal
        // plus an insertion.
        blocks.last() = MorvaneBlock::plain(blocks.last().id(), MorvaneBlockType::paragraph,
                                            QStringLiteral("Сад молчал."));
        editor.replace(editor.document.withBlocks(blocks));
        // No event loop turn lies between the replace and this check, so the change must be known
        // to autosave at once.
        QCOMPARE(autosave.status(), SaveStatus::pending);
        QVERIFY(await(autosave.saveNow()));
        QCOMPARE(autosave.status(), SaveStatus::saved);

        const ProjectSession reopened = await(opener.open(file));
        QCOMPARE(reopened.entryDocument().blocks().last().text(), QStringLiteral("Сад молчал."));
        await(WorkspaceHistoryRestore::whenReady(reopened.workspacePath()));
        // Saving makes no new version: the history still has its one entry from creation, and the
        // edit counts as one working change against it.
        QCOMPARE(await(repository->readHistory(reopened)).size(), 1);
        QCOMPARE(await(repository->readWorkingChanges(reopened)).size(), 1);

        // The restore and the queued writes work inside these folders, so both must finish before
        // a folder is removed, or they would lose their files midway.
        for (const QString &folder :
             {created->workspacePath(), opened.workspacePath(), reopened.workspacePath()}) {
            await(WorkspaceHistoryRestore::whenReady(folder));
            await(ProjectWriteQueue::of(folder).whenIdle());
            ProjectWorkspace::removeFolder(folder);
        }
    }
};

MORVANE_TEST(TestProjectEndToEnd)
#include "tst_project_end_to_end.moc"
