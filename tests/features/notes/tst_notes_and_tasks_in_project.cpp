/*
 * Checks the whole way from a change in the notes or tasks to the project file and back. The
 * services change lists that live beside an open book session, the session saves and is disposed
 * of, and the project is opened again into another folder. The two JSON files found there must
 * match, byte for byte, what the lists encoded to after the save. That order matters: the expected
 * bytes are taken while the lists still exist, and the reopening starts after the session has
 * gone.
 */
#include "features/notes/application/book_notes.h"
#include "features/notes/application/notes_service.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/workspace/application/book_session.h"
#include "support/file_bytes.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTest>

using namespace morvane;
using test::resultOf;

class TestNotesAndTasksInProject : public QObject
{
    Q_OBJECT

private slots:
    // Notes and tasks changed without a word of the chapters changing still reach the project
    // file when the book is closed, a deleted note included.
    void changesWithoutTextEditsSurviveReopening()
    {
        test::ProjectBookFixture book;
        const QString folder = book.session().workspacePath();
        QByteArray notesWritten;
        QByteArray tasksWritten;
        {
            // The inner scope destroys the services, the lists and the session before the project
            // is opened again; just the encoded bytes outlive it.
            BookSession session(book.session(), book.repository());
            resultOf(session.loadOutline());
            BookNotes notes(WorkspaceNotesStore(folder), nullptr);
            // The service receives functions instead of values, so it can ask the session for its
            // controller and open chapter when it needs them.
            WorkspaceNotesService noteService(
                notes, [&session] { return session.documentController(); },
                [&session] { return std::optional(session.openChapterId()); });
            BookTasks tasks(WorkspaceTasksStore(folder), nullptr);
            WorkspaceTasksService taskService(tasks);
            // Neither load is awaited, and the anchored note's future is checked after the other
            // changes, so the calls are started without pausing for earlier work.
            notes.load();
            tasks.load();

            const QFuture<NoteCreationResult> anchored
                = noteService.createNote("Текст", "c1", "К началу");
            const BookNote personal = resultOf(noteService.createPersonalNote("Личная"));
            QVERIFY(resultOf(noteService.deleteNote(personal.id())));
            resultOf(noteService.createPersonalNote("Оставить"));
            const BookTask task = resultOf(
                taskService.createTask("Дописать финал", BookTaskPriority::high, std::nullopt));
            QVERIFY(resultOf(taskService.setStatus(task.id(), BookTaskStatus::done)));
            QVERIFY(std::holds_alternative<NoteCreated>(resultOf(anchored)));

            QVERIFY(resultOf(session.saveBeforeClosing()));
            notesWritten = WorkspaceNotesStore::encode(notes.notes());
            tasksWritten = WorkspaceTasksStore::encode(tasks.tasks());
            session.dispose();
        }
        // Three notes were made and one was deleted, which leaves 2. This keeps the byte
        // comparison below from passing on two empty lists.
        QCOMPARE(WorkspaceNotesStore::decode(notesWritten).size(), 2);

        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        const ProjectSession reopened = resultOf(opener.open(book.session().filePath()));
        // A different folder shows that the files read below came out of the project file and are
        // not leftovers of the first session.
        QVERIFY(reopened.workspacePath() != folder);
        const QDir content(reopened.workspacePath());
        QCOMPARE(test::readFileBytes(content.filePath("content/notes.json")), notesWritten);
        QCOMPARE(test::readFileBytes(content.filePath("content/tasks.json")), tasksWritten);
        // The restore and the queued writes have to finish before the folder is removed, or
        // background work could still be using it.
        resultOf(WorkspaceHistoryRestore::whenReady(reopened.workspacePath()));
        resultOf(ProjectWriteQueue::of(reopened.workspacePath()).whenIdle());
        ProjectWorkspace::removeFolder(reopened.workspacePath());
    }
};

MORVANE_TEST(TestNotesAndTasksInProject)
#include "tst_notes_and_tasks_in_project.moc"
