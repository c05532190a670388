// The book's own words look like markup at times: a chapter title, a name, a note or a task
// written as "<img src=x><b>Глава</b>" is shown as those characters in every panel of the open
// book, never as a picture or bold text.
#include "app/morvane_book_sections.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/characters_section.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/application/notes_service.h"
#include "features/notes/infrastructure/workspace_notes_store_io.h"
#include "features/notes/presentation/notes_section.h"
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/tasks/infrastructure/workspace_tasks_store_io.h"
#include "features/tasks/presentation/tasks_section.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/book_section_of.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

// Has a picture tag, a bold tag and plain letters, so a label reading it as rich text would show
// something other than these characters.
const QString kMarkup = QStringLiteral("<img src=x><b>Глава</b>");

// A book whose chapter title, notes and task carry the markup, with a screen open on it. The files
// are written before the screen is built, so it finds them when it loads; the character is added
// later, by the test.
struct MarkupBook
{
    MarkupBook()
    {
        // Gives chapter c2 the markup as its title, while its paragraph stays ordinary text.
        resultOf(book.repository().save(
            book.session(), test::oneParagraphChapter("c2", kMarkup, QStringLiteral("Текст c2"))));
        // A fixed moment, so the stored notes and task are the same on every run.
        const UtcTime created = UtcTime::fromMicroseconds(1'700'000'000'000'000);
        // The first note belongs to c2, so its row can show the chapter's title as well; the
        // second has no chapter and an empty last text.
        put("content/notes.json",
            WorkspaceNotesStore::encode({ BookNote("note-1", "c2", kMarkup, kMarkup, created),
                BookNote("note-2", std::nullopt, kMarkup, QString(), created) }));
        // Encoded by the store's own code, so the file keeps to the format that store defines.
        put("content/tasks.json",
            WorkspaceTasksStore::encode({ BookTask("task-1", kMarkup, BookTaskPriority::high,
                BookTaskStatus::open, std::nullopt, created, std::nullopt) }));

        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &book.repository();
        inputs.sections = morvaneBookSections();
        inputs.leave = [](const QString &) {};
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1400, 860);
        screen->show();
    }

    // Writes a file under the workspace, creating its parent folder first and replacing earlier
    // content. A failed QVERIFY returns from this helper alone: the failure is recorded, but the
    // constructor carries on.
    void put(const QString &relativePath, const QByteArray &bytes) const
    {
        const QDir folder(book.session().workspacePath());
        QVERIFY(folder.mkpath(QFileInfo(folder.filePath(relativePath)).path()));
        QFile file(folder.filePath(relativePath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QWidget *window() const { return screen->window(); }
    // Matches the whole object name and skips hidden widgets, so a panel that is built but not
    // shown doesn't count. Gives null when nothing matches, which lets callers poll it.
    QWidget *find(const QString &key) const
    {
        for (QWidget *widget : window()->findChildren<QWidget *>(key)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    // For names whose ending isn't known beforehand, such as "character-inspector-" followed by
    // more; the first visible match is returned.
    QWidget *findStarting(const QString &prefix) const
    {
        for (QWidget *widget : window()->findChildren<QWidget *>()) {
            if (widget->isVisible() && widget->objectName().startsWith(prefix))
                return widget;
        }
        return nullptr;
    }
    // Labels now on screen that hold the markup as it was written.
    QList<QLabel *> labelsWithTheMarkup() const
    {
        QList<QLabel *> found;
        for (QLabel *label : window()->findChildren<QLabel *>()) {
            // Looks for a part of the markup, so a label that puts other words around the title is
            // found too.
            if (label->isVisible() && label->text().contains(QStringLiteral("<img")))
                found.append(label);
        }
        return found;
    }
    // Names of the shown labels that would take the markup for rich text.
    QStringList readAsMarkup() const
    {
        QStringList wrong;
        for (QLabel *label : labelsWithTheMarkup()) {
            // Anything but an explicit PlainText is reported. That includes AutoText, QLabel's
            // default, which decides from the text itself whether it is rich.
            if (label->textFormat() != Qt::PlainText)
                wrong.append(label->objectName() + QStringLiteral(": ") + label->text());
        }
        return wrong;
    }

    // Declared before the screen so that it outlives it; the screen works on this book's
    // repository through a pointer.
    test::ProjectBookFixture book { 2 };
    std::unique_ptr<WorkspaceScreen> screen;
};

} // namespace

class TestWorkspaceScreenPlainText : public QObject
{
    Q_OBJECT

private slots:
    // Each section that shows the title, the name, the note or the task, and the details one of
    // its rows opens: wherever a label holds one of them, it reads it as plain text.
    void theBooksWordsAreNeverMarkup_data()
    {
        // The row is matched by the start of its name, the details by the full name. An empty row
        // means that just the panel is checked and nothing is clicked.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("details");
        QTest::newRow("notes") << "notes"
                               << "note-cell-note-1"
                               << "note-details-sheet";
        QTest::newRow("tasks") << "tasks"
                               << "task-cell-task-1"
                               << "task-details-title";
        QTest::newRow("characters") << "characters"
                                    << "character-inspector-"
                                    << "character-details-sheet-surface";
        QTest::newRow("search") << "search" << QString() << QString();
        QTest::newRow("statistics") << "statistics" << QString() << QString();
        QTest::newRow("history") << "history" << QString() << QString();
    }
    void theBooksWordsAreNeverMarkup()
    {
        QFETCH(QString, section);
        QFETCH(QString, row);
        QFETCH(QString, details);
        MarkupBook f;
        // The notes object may not exist at first, so it is tested before isLoaded() is called on
        // it. Both stores must be loaded before their rows can be expected.
        QTRY_VERIFY(f.screen->isRevealed()
                && test::section<NotesSection>(f.screen->state())->notes()
                && test::section<NotesSection>(f.screen->state())->notes()->isLoaded()
                && test::section<TasksSection>(f.screen->state())->tasks()->isLoaded());
        QVERIFY(test::section<CharactersSection>(f.screen->state())->service());
        // MarkupBook writes no character, so one is created through the section's service once the
        // screen is up.
        resultOf(test::section<CharactersSection>(f.screen->state())->service()->create(kMarkup));
        // Opens the chapter titled with the markup, so the check of the whole window takes in
        // places that name the open chapter.
        resultOf(f.screen->state().bookSession()->openChapter("c2"));

        // This call toggles, so it relies on the section being closed beforehand; the comparison
        // after it confirms that it opened.
        f.screen->togglePanelSection(section);
        QTRY_COMPARE(f.screen->openSectionId(), std::optional(section));
        QWidget *opening = nullptr;
        if (!row.isEmpty()) {
            // The assignment inside the condition is intended: the search repeats until a row
            // appears, and that row is kept for the click below.
            QTRY_VERIFY2((opening = f.findStarting(row)), qPrintable(row));
        }
        // Searches the whole window, not just the panel, and prints the offending labels on
        // failure. An empty list also results when no label holds the markup at all.
        QVERIFY2(f.readAsMarkup().isEmpty(), qPrintable(f.readAsMarkup().join(u'\n')));

        if (section == QStringLiteral("notes")) {
            // The chapter's title stands in the anchored note's line as written.
            auto *meta = qobject_cast<QLabel *>(f.find("note-cell-meta"));
            QVERIFY(meta);
            // Proves that the markup really is on screen here, which an empty readAsMarkup()
            // doesn't show by itself.
            QVERIFY(f.labelsWithTheMarkup().contains(meta));
        }
        if (opening) {
            QTest::mouseClick(opening, Qt::LeftButton);
            QTRY_VERIFY2(f.find(details), qPrintable(details));
            // Repeated once the details are visible, as their labels did not have to exist during
            // the first check.
            QVERIFY2(f.readAsMarkup().isEmpty(), qPrintable(f.readAsMarkup().join(u'\n')));
        }
    }
};

MORVANE_TEST(TestWorkspaceScreenPlainText)
#include "tst_workspace_screen_plain_text.moc"
