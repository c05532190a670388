// Shows the notes and tasks sections as an author sees them beside the manuscript, each with its
// details sheet open, and the note card over the text. With MORVANE_SCREENSHOT_DIR set, the frames
// are saved there as PNG files to be looked at.
#include "core/ui/morvane_elided_label.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/presentation/note_card.h"
#include "features/notes/presentation/note_details_sheet.h"
#include "features/notes/presentation/notes_inspector.h"
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/tasks/presentation/task_details_sheet.h"
#include "features/tasks/presentation/tasks_inspector.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr int kPanelWidth = 360;
constexpr qint64 kNow = 1773144000000000; // 10 March 2026, 12:00 UTC

// grab() renders the window together with its child widgets. The null check runs whether or not a
// folder is set, so drawing is exercised on an ordinary run too. A QVERIFY that fails here records
// the failure and leaves this helper; the calling test goes on to its next line.
void save(QWidget &widget, const QString &name)
{
    const QImage image = widget.grab().toImage();
    QVERIFY(!image.isNull());
    const QString folder = qEnvironmentVariable("MORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// A window with a stand-in for the manuscript and a side panel at the right.
struct Workspace
{
    QWidget window;
    // Created without a parent: adding the label and the panel to the window's layout hands both
    // to window, which deletes them. The pointers are valid as long as the Workspace lives.
    QLabel *manuscript = new QLabel(QStringLiteral(
        "Осенью в старом саду становилось тихо, и только ветер шевелил последние листья на "
        "яблонях. Она долго стояла у окна, глядя, как над рекой поднимается туман."));
    QWidget *panel = new QWidget;

    Workspace()
    {
        window.resize(1280, 800);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        manuscript->setWordWrap(true);
        manuscript->setAlignment(Qt::AlignTop);
        manuscript->setContentsMargins(80, 60, 80, 60);
        manuscript->setStyleSheet(QStringLiteral("background: #F3F2F0; font-size: 17px;"));
        // The stretch of 1 gives the text what the fixed panel leaves: 1280 - 360 = 920 pixels at
        // the starting size.
        row->addWidget(manuscript, 1);
        panel->setFixedWidth(kPanelWidth);
        panel->setObjectName(QStringLiteral("side-panel"));
        panel->setAttribute(Qt::WA_StyledBackground);
        // The rule picks the panel by its object name; a bare background rule would also apply to
        // the widgets the tests put inside it.
        panel->setStyleSheet(QStringLiteral("QWidget#side-panel { background: #F8F7F4; }"));
        // Built with the panel as parent, the layout installs itself, so panel->layout() is valid
        // on the next line and in the tests.
        new QVBoxLayout(panel);
        panel->layout()->setContentsMargins(0, 0, 0, 0);
        row->addWidget(panel);
    }
    // The first value follows the panel, 360 + 6 = 366, so a change of kPanelWidth moves the
    // panel, the sheet and the position checks together.
    MorvaneSideSheetPlacement beside() const { return { kPanelWidth + 6, 12, 12 }; }
    // False when the window is not exposed before Qt's timeout. The tests stop there, because they
    // go on to measure and grab a window that is on screen.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

class TestNotesAndTasksLook : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. tzset makes the C library take up the new TZ; Moscow is at
    // UTC+3, so kNow falls at 15:00 on the same calendar day whatever zone the machine is in.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Moscow");
        tzset();
    }

    void notesSectionWithASheet()
    {
        Workspace w;
        QTemporaryDir folder;
        BookNotes notes(WorkspaceNotesStore(folder.path()));
        settle(notes.load());
        const UtcTime created = UtcTime::fromMicroseconds(kNow);
        // The entries differ in what a cell has to show: a long text with a quote, a personal note
        // with neither chapter nor quote, and a short note from another chapter. The write futures
        // are not awaited, since the list in memory changes at once.
        notes.add(BookNote("note-1", QString("ch-1"),
            "Проверить, в каком месяце у реки бывает туман: ранней осенью или уже в ноябре, когда "
            "вода холоднее воздуха. Спросить у Марии Петровны, она выросла в тех местах, и заодно "
            "уточнить, как называли старую пристань.",
            "над рекой поднимается туман", created));
        notes.add(BookNote("note-2", std::nullopt, "Ссылка на архив писем 1912 года", "", created));
        notes.add(BookNote("note-3", QString("ch-2"), "Сад должен появиться ещё раз в финале",
            "Осенью в старом саду становилось тихо", created));
        NotesInspector::Inputs inputs;
        inputs.notes = &notes;
        inputs.chapterTitle = [](const QString &id) {
            return id == "ch-1" ? QStringLiteral("Глава 1. Туман") : QStringLiteral("Глава 2. Сад");
        };
        // One note has a page and the others have none, so both forms of the cell appear in the
        // frame.
        inputs.pageOf = [](const BookNote &note) {
            return note.id() == "note-1" ? std::optional(4) : std::nullopt;
        };
        inputs.onCreate = [] {};
        w.panel->layout()->addWidget(new NotesInspector(inputs));
        QVERIFY(w.show());
        NoteDetailsSheetController sheet = showNoteDetailsSheet(
            &w.window, w.beside(), notes.byId("note-1"), QStringLiteral("Глава 1. Туман"));
        // Where the sheet's slide ends, however late a busy machine draws its last frame.
        const auto surfaceBox = [&sheet] {
            // The surface's geometry is relative to the sheet; adding the sheet's own position
            // makes it comparable with the window's width.
            return sheet.sheet()->findChild<QWidget *>("note-details-sheet-surface")->geometry()
                .translated(sheet.sheet()->pos());
        };
        // Polls until the right edge is left of the panel, at x = 920 for a window 1280 wide.
        QTRY_VERIFY(surfaceBox().right() < w.window.width() - kPanelWidth);
        // Passing that edge does not mean the slide has ended, so the box is measured again after
        // the full motion time and a margin of 100 ms.
        QTest::qWait(kSideSheetMotionMs + 100);
        const QRect box = surfaceBox();
        QVERIFY(box.right() < w.window.width() - kPanelWidth);
        // The manuscript's 920 pixels must leave the sheet room for its full width; a narrower box
        // means the placement squeezed it.
        QCOMPARE(box.width(), kSideSheetMaxWidth);
        const auto *text = w.panel->findChild<QWidget *>("note-cell-note-1")
                               ->findChild<MorvaneElidedLabel *>("note-cell-text");
        // The first note is long on purpose: its text has to be cut short in the 360 pixel panel,
        // or the frame would not show a shortened cell.
        QVERIFY(text->isElided());
        save(w.window, "notes-section-and-sheet");
        sheet.close();

        NoteDetailsSheetController fresh = showNoteDetailsSheet(&w.window, w.beside(), std::nullopt, std::nullopt);
        QTest::qWait(kSideSheetMotionMs + 100);
        save(w.window, "notes-new-personal-note");
        fresh.close();

        // The point is given in global coordinates, hence mapToGlobal. Nothing answers the card,
        // so its future is held and never awaited; waiting for it would hang the test.
        QFuture<std::optional<NoteCardOutcome>> card = showNoteCard(&w.window,
            w.window.mapToGlobal(QPoint(300, 130)), "над рекой поднимается туман");
        QTest::qWait(200);
        save(w.window, "notes-card");
        Q_UNUSED(card);
    }

    void tasksSectionWithASheet()
    {
        Workspace w;
        QTemporaryDir folder;
        BookTasks tasks(WorkspaceTasksStore(folder.path()));
        settle(tasks.load());
        // The clock is fixed at kNow, and today is asked of the service once, so the due dates and
        // both sheets count from the same day.
        WorkspaceTasksService service(tasks, IdSources { [] { return kNow; }, {} });
        const QDate today = service.today();
        // The days are an offset from today, and no value means no due date: if today is 10 March,
        // -2 gives 8 March and 6 gives 16 March. A task is created first and given another status
        // in a second step, so the returned copy still has the status it was created with.
        const auto add = [&](const QString &title, std::optional<int> days, BookTaskPriority priority,
                             BookTaskStatus status = BookTaskStatus::open) {
            const auto task = settled(service.createTask(title, priority,
                days ? std::optional(dueDateOf(today.addDays(*days))) : std::nullopt));
            if (status != BookTaskStatus::open)
                settle(service.setStatus(task.id(), status));
            return task;
        };
        // Together these give the section a date gone by, one due today, one ahead, none at all,
        // and a finished task whose date has passed, across three priorities.
        add("Переписать пролог так, чтобы туман появился на первой же странице", -2,
            BookTaskPriority::high);
        const BookTask names = add("Сверить имена соседей", 0, BookTaskPriority::normal);
        add("Отправить главы редактору", 6, BookTaskPriority::low);
        add("Придумать название", std::nullopt, BookTaskPriority::normal);
        add("Карта деревни", -4, BookTaskPriority::normal, BookTaskStatus::done);
        TasksInspector::Inputs inputs;
        inputs.tasks = &service;
        inputs.onCreate = [] {};
        w.panel->layout()->addWidget(new TasksInspector(inputs));
        QVERIFY(w.show());
        TaskDetailsSheetController sheet = showTaskDetailsSheet(&w.window, names, w.beside(), today);
        QTest::qWait(kSideSheetMotionMs + 100);
        save(w.window, "tasks-section-and-sheet");
        sheet.close();
        TaskDetailsSheetController fresh = showTaskDetailsSheet(&w.window, std::nullopt, w.beside(), today);
        QTest::qWait(kSideSheetMotionMs + 100);
        save(w.window, "tasks-new-task");
        fresh.close();
    }

private:
    // Waits through settle before reading, because result() on an unfinished future blocks this
    // thread and its event loop with it.
    template <typename T> static T settled(QFuture<T> future)
    {
        settle(future);
        return future.result();
    }
};

MORVANE_TEST(TestNotesAndTasksLook)
#include "tst_notes_and_tasks_look.moc"
