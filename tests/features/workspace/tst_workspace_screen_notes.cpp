// Notes and tasks in an open book: a note added on the selected text through its card, a note's
// details beside the notes section, finding a note in the text, the sweep of the open chapter's
// note marks, tasks through their sheet, and that none of it is lost when the book is closed.
#include "app/morvane_book_sections.h"
#include "core/model/morvane_marks.h"
#include "core/ui/morvane_side_sheet.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/edits/presentation/edits_section.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/application/notes_service.h"
#include "features/notes/presentation/note_card.h"
#include "features/notes/presentation/notes_section.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/tasks/presentation/tasks_section.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/book_section_of.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

QString noteMark(const QString &id)
{
    return MorvaneMarks::withValue(MorvaneMarks::kNotePrefix, id);
}

BookNote anchoredNote(const QString &id, const QString &chapter, const QString &snippet)
{
    return BookNote(id, chapter, QStringLiteral("Заметка ") + id, snippet,
        UtcTime::fromMicroseconds(1'700'000'000'000'000));
}

struct NotesFixture
{
    explicit NotesFixture(int chapters = 3)
        : book(chapters)
    { }

    QDir folder() const { return QDir(book.session().workspacePath()); }

    // What the book holds before it is opened.
    void putFile(const QString &relativePath, const QByteArray &bytes) const
    {
        QVERIFY(folder().mkpath(QFileInfo(folder().filePath(relativePath)).path()));
        QFile file(folder().filePath(relativePath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void putChapter(const MorvaneDocument &chapter)
    {
        resultOf(book.repository().save(book.session(), chapter));
    }

    WorkspaceScreen &open()
    {
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &book.repository();
        inputs.sections = morvaneBookSections();
        // As the application does, the screen goes once the book is left.
        inputs.leave = [this](const QString &location) {
            left.append(location);
            if (screen)
                screen.release()->deleteLater();
        };
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1400, 860);
        screen->show();
        // A screen that never gets there fails the test at its first look at the notes.
        (void)morvane::test::waitUntil([this] {
            return screen->isRevealed() && test::section<NotesSection>(screen->state())->notes()
                && test::section<NotesSection>(screen->state())->notes()->isLoaded();
        });
        return *screen;
    }

    MorvaneEditorController &controller() const
    {
        return *screen->state().bookSession()->documentController();
    }
    QStringList anchoredNoteIds() const
    {
        return controller().allAnchorIds(MorvaneMarks::kNotePrefix);
    }
    QWidget *find(const QString &name) const
    {
        for (QWidget *widget : screen->window()->findChildren<QWidget *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    int visibleCount(const QString &name) const
    {
        int count = 0;
        for (QWidget *widget : screen->window()->findChildren<QWidget *>(name))
            count += widget->isVisible() ? 1 : 0;
        return count;
    }
    void click(const QString &name) const
    {
        auto *button = qobject_cast<QAbstractButton *>(find(name));
        QVERIFY2(button, qPrintable(name));
        button->click();
    }
    bool toastShows(const QString &text) const
    {
        for (QLabel *label : screen->window()->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == text)
                return true;
        }
        return false;
    }

    // The project as a later session opens it from the project file.
    QDir reopened()
    {
        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        const ProjectSession session = resultOf(opener.open(book.session().filePath()));
        resultOf(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
        resultOf(ProjectWriteQueue::of(session.workspacePath()).whenIdle());
        reopenedFolders.append(session.workspacePath());
        return QDir(session.workspacePath());
    }

    ~NotesFixture()
    {
        screen.reset();
        for (const QString &path : std::as_const(reopenedFolders))
            ProjectWorkspace::removeFolder(path);
    }

    test::ProjectBookFixture book;
    QStringList left;
    QStringList reopenedFolders;
    std::unique_ptr<WorkspaceScreen> screen;
};

} // namespace

class TestWorkspaceScreenNotes : public QObject
{
    Q_OBJECT

private slots:
    // The card opened on the selection decides whether the note and its mark stay; without a
    // selection nothing is marked and no card opens.
    void aNoteAddedAtTheSelection_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("kept");
        QTest::newRow("saved") << "note-card-save" << true;
        QTest::newRow("cancelled") << "note-card-cancel" << false;
        QTest::newRow("deleted") << "note-card-delete" << false;
    }
    void aNoteAddedAtTheSelection()
    {
        QFETCH(QString, button);
        QFETCH(bool, kept);
        NotesFixture f;
        f.putChapter(test::oneParagraphChapter("c2", "Глава c2", "Текст  c2"));
        WorkspaceScreen &screen = f.open();
        resultOf(screen.state().bookSession()->openChapter("c2"));
        MorvaneEditorController &controller = f.controller();
        const QString block = controller.blocks().constFirst().id();

        // A caret between two blanks marks nothing.
        controller.selectTextRange(block, 6, 6);
        QVERIFY(test::section<NotesSection>(screen.state())
                    ->addNoteAt(screen.mapToGlobal(QPoint(400, 300)))
                    .isFinished());
        QVERIFY(!f.find("note-card"));
        QVERIFY(f.anchoredNoteIds().isEmpty());

        controller.selectTextRange(block, 0, 5);
        QFuture<void> adding = test::section<NotesSection>(screen.state())
                                   ->addNoteAt(screen.mapToGlobal(QPoint(400, 300)));
        QTRY_VERIFY(f.find("note-card"));
        QCOMPARE(f.anchoredNoteIds().size(), 1);
        const QString id = f.anchoredNoteIds().constFirst();
        QVERIFY(id.startsWith("note-"));
        qobject_cast<QPlainTextEdit *>(f.find("note-card-field"))->setPlainText("  Проверить  ");
        f.click(button);
        resultOf(adding);

        QCOMPARE(f.anchoredNoteIds(), kept ? QStringList { id } : QStringList {});
        if (!kept) {
            QVERIFY(test::section<NotesSection>(screen.state())->notes()->notes().isEmpty());
            return;
        }
        QCOMPARE(test::section<NotesSection>(screen.state())->notes()->notes().size(), 1);
        const BookNote note
            = test::section<NotesSection>(screen.state())->notes()->notes().constFirst();
        QCOMPARE(note.id(), id);
        QCOMPARE(note.chapterId(), std::optional<QString>("c2"));
        QCOMPARE(note.text(), QStringLiteral("Проверить"));
        QCOMPARE(note.snippet(), QStringLiteral("Текст"));
        QCOMPARE(controller.findAnchor(noteMark(id))->end(), 5);
    }

    // A tap on a note's mark opens its details beside the notes section, which opens first; the
    // author edits the note there, and deleting it takes its mark out of the text.
    void aNotesDetailsFromTheText()
    {
        NotesFixture f;
        WorkspaceScreen &screen = f.open();
        const QString block = f.controller().blocks().constFirst().id();
        f.controller().selectTextRange(block, 0, 5);
        QFuture<void> adding = test::section<NotesSection>(screen.state())
                                   ->addNoteAt(screen.mapToGlobal(QPoint(400, 300)));
        QTRY_VERIFY(f.find("note-card-field"));
        qobject_cast<QPlainTextEdit *>(f.find("note-card-field"))->setPlainText("Первая");
        f.click("note-card-save");
        resultOf(adding);
        const QString id
            = test::section<NotesSection>(screen.state())->notes()->notes().constFirst().id();
        QCOMPARE(screen.openSectionId(), std::nullopt);

        emit screen.pageEditor()->noteTapped(id, screen.mapToGlobal(QPoint(400, 300)));
        QCOMPARE(screen.openSectionId(), std::optional<QString>("notes"));
        QTRY_VERIFY(f.find("note-details-sheet"));
        // Beside the section: its right edge 6 pixels left of the notes list.
        QWidget *panel = f.find("notes-panel");
        QVERIFY(panel);
        QWidget *sheet = f.find("note-details-sheet-surface");
        QTRY_COMPARE(sheet->mapTo(screen.window(), sheet->rect().topRight()).x() + 1 + 6,
            panel->mapTo(screen.window(), QPoint(0, 0)).x());
        QVERIFY(f.find("note-cell-" + id));

        f.click("edit-note-details");
        qobject_cast<QPlainTextEdit *>(f.find("note-details-field"))->setPlainText(" Вторая ");
        f.click("save-note-details");
        QTRY_COMPARE(test::section<NotesSection>(screen.state())->notes()->byId(id)->text(),
            QStringLiteral("Вторая"));
        QTRY_VERIFY(!f.find("note-details-sheet"));

        emit screen.pageEditor()->noteTapped(id, QPoint());
        QTRY_VERIFY(f.find("delete-note-details"));
        f.click("delete-note-details");
        QTRY_VERIFY(test::section<NotesSection>(screen.state())->notes()->notes().isEmpty());
        QVERIFY(f.anchoredNoteIds().isEmpty());
    }

    // Only the newest request shows a sheet, and one kind of sheet gives way to another when
    // its section takes the panel.
    void theNewestSheetWins()
    {
        NotesFixture f;
        WorkspaceScreen &screen = f.open();
        const BookNote first = resultOf(
            test::section<NotesSection>(screen.state())->service()->createPersonalNote("Первая"));
        const BookNote second = resultOf(
            test::section<NotesSection>(screen.state())->service()->createPersonalNote("Вторая"));

        // Both wait for the section to be on screen; the first is dropped.
        test::section<NotesSection>(screen.state())->openNoteDetails(first);
        test::section<NotesSection>(screen.state())->openNoteDetails(second);
        QTRY_VERIFY(f.find("note-details-text"));
        QTest::qWait(50);
        QCOMPARE(f.visibleCount("note-details-sheet"), 1);
        QCOMPARE(
            qobject_cast<QLabel *>(f.find("note-details-text"))->text(), QStringLiteral("Вторая"));

        test::section<TasksSection>(screen.state())->openTaskDetails(std::nullopt);
        QCOMPARE(screen.openSectionId(), std::optional<QString>("tasks"));
        QTRY_VERIFY(f.find("task-details-sheet"));
        QVERIFY(!f.find("note-details-sheet"));
        screen.closePanel();
        QTRY_VERIFY(!f.find("task-details-sheet"));
    }

    // What is typed in a note's or a task's sheet outlives the sheet when the workspace takes
    // it away for another sheet or section; the sheet's own "Закрыть" still lets it go.
    void aDraftOutlivesItsSheet()
    {
        NotesFixture f;
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(test::section<TasksSection>(screen.state())->tasks()->isLoaded());
        const auto type = [&f](const QString &field, const QString &text) {
            QTRY_VERIFY(f.find(field));
            qobject_cast<QPlainTextEdit *>(f.find(field))->setPlainText(text);
        };
        // What a sheet shows, or nothing while it is not there (yet).
        const auto shown = [&f](const QString &name) {
            if (auto *label = qobject_cast<QLabel *>(f.find(name)))
                return label->text();
            auto *field = qobject_cast<QPlainTextEdit *>(f.find(name));
            return field ? field->toPlainText() : QString();
        };

        test::section<NotesSection>(screen.state())->openNoteDetails(std::nullopt);
        type("note-details-field", "  Мысль на потом ");
        screen.togglePanelSection("tasks");
        QTRY_COMPARE(test::section<NotesSection>(screen.state())->notes()->notes().size(), 1);
        const BookNote kept
            = test::section<NotesSection>(screen.state())->notes()->notes().constFirst();
        QCOMPARE(kept.text(), QStringLiteral("Мысль на потом"));
        QVERIFY(kept.isPersonal());

        const BookNote other = resultOf(
            test::section<NotesSection>(screen.state())->service()->createPersonalNote("Другая"));
        test::section<NotesSection>(screen.state())->openNoteDetails(kept);
        QTRY_VERIFY(f.find("edit-note-details"));
        f.click("edit-note-details");
        type("note-details-field", "Мысль дописана");
        test::section<NotesSection>(screen.state())->openNoteDetails(other);
        QTRY_COMPARE(test::section<NotesSection>(screen.state())->notes()->byId(kept.id())->text(),
            QStringLiteral("Мысль дописана"));
        QTRY_COMPARE(shown("note-details-text"), QStringLiteral("Другая"));

        // Typed, then closed by the author: nothing is kept, and nothing was written.
        test::section<NotesSection>(screen.state())->openNoteDetails(std::nullopt);
        type("note-details-field", "Передумал");
        f.click("close-note-details");
        screen.closePanel();
        QTest::qWait(50);
        QCOMPARE(test::section<NotesSection>(screen.state())->notes()->notes().size(), 2);

        test::section<TasksSection>(screen.state())->openTaskDetails(std::nullopt);
        type("task-details-title", "Вычитать финал");
        f.click("task-details-priority-high");
        test::section<NotesSection>(screen.state())->openNoteDetails(kept);
        QTRY_COMPARE(test::section<TasksSection>(screen.state())->tasks()->tasks().size(), 1);
        const BookTask task
            = test::section<TasksSection>(screen.state())->tasks()->tasks().constFirst();
        QCOMPARE(task.title(), QStringLiteral("Вычитать финал"));
        QCOMPARE(task.priority(), BookTaskPriority::high);

        test::section<TasksSection>(screen.state())->openTaskDetails(task);
        QTRY_VERIFY(f.find("task-details-priority-low"));
        f.click("task-details-priority-low");
        screen.closePanel();
        QTRY_COMPARE(
            test::section<TasksSection>(screen.state())->tasks()->tasks().constFirst().priority(),
            BookTaskPriority::low);
        QCOMPARE(test::section<TasksSection>(screen.state())->tasks()->tasks().size(), 1);

        // The same note or task opened again while being written shows what was kept, so that
        // saving the new sheet does not put the old text back.
        test::section<NotesSection>(screen.state())->openNoteDetails(kept);
        QTRY_VERIFY(f.find("edit-note-details"));
        f.click("edit-note-details");
        type("note-details-field", "Мысль в третий раз");
        test::section<NotesSection>(screen.state())->openNoteDetails(kept);
        QTRY_COMPARE(shown("note-details-text"), QStringLiteral("Мысль в третий раз"));
        test::section<TasksSection>(screen.state())->openTaskDetails(task);
        type("task-details-title", "Вычитать всё");
        test::section<TasksSection>(screen.state())->openTaskDetails(task);
        QTRY_COMPARE(
            test::section<TasksSection>(screen.state())->tasks()->tasks().constFirst().title(),
            QStringLiteral("Вычитать всё"));
        QTRY_COMPARE(shown("task-details-title"), QStringLiteral("Вычитать всё"));
    }

    // A note or a task still being written when the book is closed is in the project file the
    // next session opens.
    void aDraftGoesInWhenTheBookIsClosed_data()
    {
        QTest::addColumn<bool>("note");
        QTest::newRow("note") << true;
        QTest::newRow("task") << false;
    }

    void aDraftGoesInWhenTheBookIsClosed()
    {
        QFETCH(bool, note);
        NotesFixture f;
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(test::section<TasksSection>(screen.state())->tasks()->isLoaded());
        if (note)
            test::section<NotesSection>(screen.state())->openNoteDetails(std::nullopt);
        else
            test::section<TasksSection>(screen.state())->openTaskDetails(std::nullopt);
        const QString field = note ? "note-details-field" : "task-details-title";
        QTRY_VERIFY(f.find(field));
        qobject_cast<QPlainTextEdit *>(f.find(field))->setPlainText("Дописать эпилог");

        resultOf(screen.closeProject(QStringLiteral("/")));
        QCOMPARE(f.left, QStringList { "/" });
        resultOf(ProjectWriteQueue::of(f.book.session().workspacePath()).whenIdle());

        const QDir reopened = f.reopened();
        const QByteArray stored = test::readFileBytes(
            reopened.filePath(note ? "content/notes.json" : "content/tasks.json"));
        QVERIFY2(stored.contains("Дописать эпилог"), stored.constData());
    }

    // "Показать в тексте" opens the note's chapter; a note whose text is gone says so.
    void revealingANote()
    {
        NotesFixture f;
        f.putFile("content/notes.json",
            WorkspaceNotesStore::encode({ anchoredNote("note-1", "c2", "Текст"),
                anchoredNote("note-2", "c3", "Исчезнувшее") }));
        WorkspaceScreen &screen = f.open();

        test::section<NotesSection>(screen.state())
            ->openNoteDetails(test::section<NotesSection>(screen.state())->notes()->byId("note-1"));
        QTRY_VERIFY(f.find("reveal-note-in-text"));
        f.click("reveal-note-in-text");
        QTRY_COMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c2"));
        // The sweep anchored the note when its chapter opened; the canvas goes to it and shows
        // the note again.
        QTRY_VERIFY(f.controller().findAnchor(noteMark("note-1")));
        QTRY_VERIFY(f.find("note-details-sheet"));

        test::section<NotesSection>(screen.state())
            ->openNoteDetails(test::section<NotesSection>(screen.state())->notes()->byId("note-2"));
        QTRY_VERIFY(f.find("reveal-note-in-text"));
        f.click("reveal-note-in-text");
        QTRY_COMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c3"));
        QTRY_VERIFY(f.toastShows(QStringLiteral("Текст с этой заметкой был удалён.")));
    }

    // A mark whose note is gone leaves the text once the notes are read, and a note whose mark
    // was lost is anchored again where its snippet now stands when its chapter opens.
    void theSweepKeepsMarksInStepWithTheNotes()
    {
        NotesFixture f;
        f.putChapter(MorvaneDocument("c2", "Глава c2",
            { MorvaneBlock("c2-b1", MorvaneBlockType::paragraph,
                { MorvaneTextRun("Лишняя", { noteMark("note-ghost") }),
                    MorvaneTextRun(" пометка") }) }));
        f.putChapter(MorvaneDocument("c3", "Глава c3",
            { MorvaneBlock::plain("c3-b1", MorvaneBlockType::paragraph, "Начало"),
                MorvaneBlock::plain("c3-b2", MorvaneBlockType::paragraph, "Потом дождь пошёл") }));
        f.putFile("content/notes.json",
            WorkspaceNotesStore::encode({ anchoredNote("note-rain", "c3", "дождь") }));
        WorkspaceScreen &screen = f.open();

        resultOf(screen.state().bookSession()->openChapter("c2"));
        QTRY_VERIFY(f.anchoredNoteIds().isEmpty());
        QCOMPARE(f.controller().document().blocks().constFirst().text(),
            QStringLiteral("Лишняя пометка"));

        resultOf(screen.state().bookSession()->openChapter("c3"));
        QTRY_COMPARE(f.anchoredNoteIds(), QStringList { "note-rain" });
        const auto anchor = f.controller().findAnchor(noteMark("note-rain"));
        QCOMPARE(anchor->blockId(), QStringLiteral("c3-b2"));
        QCOMPARE(anchor->start(), 6);
    }

    // A notes or tasks file that cannot be read is kept aside, the author is told, and the book
    // goes on with a new one.
    void aDamagedFileIsKeptAside_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("notes") << "content/notes.json";
        QTest::newRow("tasks") << "content/tasks.json";
    }
    void aDamagedFileIsKeptAside()
    {
        QFETCH(QString, file);
        NotesFixture f;
        const QByteArray damaged("{\"notes\": [ oops");
        f.putFile(file, damaged);
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(test::section<TasksSection>(screen.state())->tasks()->isLoaded());
        QTRY_VERIFY(f.toastShows(QStringLiteral("Не удалось прочитать «%1»: файл отложен как "
                                                "«%1.bak», начат новый.")
                                     .arg(file)));
        QCOMPARE(test::readFileBytes(f.folder().filePath(file + ".bak")), damaged);

        resultOf(
            test::section<NotesSection>(screen.state())->service()->createPersonalNote("Новая"));
        resultOf(test::section<TasksSection>(screen.state())
                     ->service()
                     ->createTask("Новая", BookTaskPriority::normal, std::nullopt));
        QCOMPARE(WorkspaceNotesStore::decode(
                     test::readFileBytes(f.folder().filePath("content/notes.json")))
                     .size(),
            1);
        QCOMPARE(test::readFileBytes(f.folder().filePath(file + ".bak")), damaged);
    }

    // The marks of the text belong to entries of a file that could not be read and was set aside:
    // no sweep takes them out, in any chapter opened, so that the file put back restores every
    // note and correction where it was.
    void marksOutliveAStoreThatWasSetAside_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("prefix");
        // The next opening after the damaged file was set aside: no file, only its backup.
        QTest::addColumn<bool>("setAsideBefore");
        QTest::newRow("notes") << "content/notes.json" << MorvaneMarks::kNotePrefix.toString()
                               << false;
        QTest::newRow("corrections")
            << "content/edits.json" << MorvaneMarks::kEditPrefix.toString() << false;
        QTest::newRow("notes, set aside before")
            << "content/notes.json" << MorvaneMarks::kNotePrefix.toString() << true;
        QTest::newRow("corrections, set aside before")
            << "content/edits.json" << MorvaneMarks::kEditPrefix.toString() << true;
    }
    void marksOutliveAStoreThatWasSetAside()
    {
        QFETCH(QString, file);
        QFETCH(QString, prefix);
        QFETCH(bool, setAsideBefore);
        NotesFixture f;
        const auto marked = [&](const QString &chapter, const QString &id) {
            return MorvaneDocument(chapter, "Глава " + chapter,
                { MorvaneBlock(chapter + "-b1", MorvaneBlockType::paragraph,
                    { MorvaneTextRun("Отмеченный", { MorvaneMarks::withValue(prefix, id) }),
                        MorvaneTextRun(" текст") }) });
        };
        f.putChapter(marked("c2", "second"));
        f.putChapter(marked("c3", "third"));
        const QByteArray damaged("{\"schemaVersion\": 2, \"notes\": [ {\"id\": ");
        f.putFile(setAsideBefore ? file + ".bak" : file, damaged);
        WorkspaceScreen &screen = f.open();
        if (!setAsideBefore) {
            QTRY_VERIFY(f.toastShows(QStringLiteral("Не удалось прочитать «%1»: файл отложен как "
                                                    "«%1.bak», начат новый.")
                                         .arg(file)));
        }
        QTRY_VERIFY(test::section<EditsSection>(screen.state())->edits()
            && test::section<EditsSection>(screen.state())->edits()->isLoaded()
            && test::section<NotesSection>(screen.state())->notes()->isLoaded());

        // Each chapter is swept as it is attached, and the first once the stores are read.
        resultOf(screen.state().bookSession()->openChapter("c2"));
        QCOMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c2"));
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(f.controller().allAnchorIds(prefix), QStringList { "second" });
        resultOf(screen.state().bookSession()->openChapter("c3"));
        QCOMPARE(f.controller().allAnchorIds(prefix), QStringList { "third" });
        resultOf(screen.state().bookSession()->openChapter("c2"));
        QCOMPARE(f.controller().allAnchorIds(prefix), QStringList { "second" });
        QCOMPARE(test::readFileBytes(f.folder().filePath(file + ".bak")), damaged);
    }

    // A task made and changed through its sheet: a due day is chosen, then taken away again.
    void aTaskThroughItsSheet()
    {
        NotesFixture f;
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(test::section<TasksSection>(screen.state())->tasks()->isLoaded());

        screen.togglePanelSection("tasks");
        f.click("create-task");
        QTRY_VERIFY(f.find("task-details-title"));
        qobject_cast<QPlainTextEdit *>(f.find("task-details-title"))->setPlainText("Финал");
        f.click("task-details-priority-high");
        f.click("task-details-due-today");
        f.click("save-task-details");
        QTRY_COMPARE(test::section<TasksSection>(screen.state())->tasks()->tasks().size(), 1);
        BookTask task = test::section<TasksSection>(screen.state())->tasks()->tasks().constFirst();
        QCOMPARE(task.title(), QStringLiteral("Финал"));
        QCOMPARE(task.priority(), BookTaskPriority::high);
        QVERIFY(task.dueDate());

        QTRY_VERIFY(f.find("task-cell-" + task.id()));
        QTest::mouseClick(f.find("task-cell-" + task.id()), Qt::LeftButton);
        QTRY_VERIFY(f.find("task-details-due-none"));
        f.click("task-details-due-none");
        f.click("save-task-details");
        QTRY_VERIFY(
            !test::section<TasksSection>(screen.state())->tasks()->tasks().constFirst().dueDate());

        QTRY_VERIFY(f.find("task-toggle-" + task.id()));
        f.click("task-toggle-" + task.id());
        QTRY_COMPARE(
            test::section<TasksSection>(screen.state())->tasks()->tasks().constFirst().status(),
            BookTaskStatus::done);
    }

    // Notes and tasks changed a moment before the book is closed, with no word of the chapters
    // changed, are in the project file the next session opens: a burst of them ends as its last
    // state.
    void closingKeepsNotesAndTasksWithoutTextEdits()
    {
        NotesFixture f;
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(test::section<TasksSection>(screen.state())->tasks()->isLoaded());
        const QString block = f.controller().blocks().constFirst().id();
        f.controller().selectTextRange(block, 0, 5);
        QFuture<void> adding = test::section<NotesSection>(screen.state())
                                   ->addNoteAt(screen.mapToGlobal(QPoint(400, 300)));
        QTRY_VERIFY(f.find("note-card-field"));
        qobject_cast<QPlainTextEdit *>(f.find("note-card-field"))->setPlainText("К тексту");
        f.click("note-card-save");
        resultOf(adding);

        QList<BookNote> personal;
        for (int i = 0; i < 12; ++i)
            personal.append(resultOf(test::section<NotesSection>(screen.state())
                                         ->service()
                                         ->createPersonalNote(QString::number(i))));
        // The folder's writes wait until the book is being closed: none of these is in the
        // folder yet when the author closes it.
        ProjectWriteQueue &writes = ProjectWriteQueue::of(f.book.session().workspacePath());
        writes.hold();
        for (int i = 0; i < 12; i += 2)
            test::section<NotesSection>(screen.state())->service()->deleteNote(personal.at(i).id());
        test::section<NotesSection>(screen.state())
            ->service()
            ->updateNoteText(personal.at(1).id(), "Последняя правка");
        test::section<TasksSection>(screen.state())
            ->service()
            ->createTask("Вычитать", BookTaskPriority::low, std::nullopt);
        const QByteArray notesAtClose = WorkspaceNotesStore::encode(
            test::section<NotesSection>(screen.state())->notes()->notes());
        const QByteArray tasksAtClose = WorkspaceTasksStore::encode(
            test::section<TasksSection>(screen.state())->tasks()->tasks());
        QCOMPARE(test::section<NotesSection>(screen.state())->notes()->notes().size(), 7);

        const QFuture<void> closing = screen.closeProject(QStringLiteral("/"));
        QTest::qWait(100);
        writes.release();
        resultOf(closing);
        QCOMPARE(f.left, QStringList { "/" });
        QVERIFY(!f.screen);
        resultOf(writes.whenIdle());

        const QDir reopened = f.reopened();
        QCOMPARE(test::readFileBytes(reopened.filePath("content/notes.json")), notesAtClose);
        QCOMPARE(test::readFileBytes(reopened.filePath("content/tasks.json")), tasksAtClose);
    }
};

MORVANE_TEST(TestWorkspaceScreenNotes)
#include "tst_workspace_screen_notes.moc"
