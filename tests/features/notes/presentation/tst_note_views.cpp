// The note card, the note details sheet and the notes section over a window, as the author uses
// them: what they show, what each button ends with, and that blank text is never saved.
#include "core/ui/morvane_elided_label.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/presentation/note_card.h"
#include "features/notes/presentation/note_details_sheet.h"
#include "features/notes/presentation/notes_inspector.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <ctime>

using namespace morvane;
using namespace morvane::test;

namespace {

// 5 March 2025, 09:07 UTC: 12:07 in Moscow.
const UtcTime kCreated = UtcTime::fromMicroseconds(1741165620000000);

// A chapter id makes the note anchored. Passing an empty snippet gives an anchored note with
// nothing to quote, a case the sheet has to handle too.
BookNote anchored(const QString &snippet = QStringLiteral("Дождь шёл всю ночь"))
{
    return BookNote("note-1", QString("ch-1"), "Проверить, какой был месяц", snippet, kCreated);
}

// Having no chapter id is what makes a note personal.
BookNote personal()
{
    return BookNote("note-2", std::nullopt, "Ссылка на архив", QString(), kCreated);
}

// Searches the whole tree below root by object name and gives null when there is no match.
template <typename T> T *find(QWidget *root, const QString &key)
{
    return root->findChild<T *>(key);
}

// Presses a button as the author could: it must exist and not be hidden inside root. Visibility is
// asked relative to root, so the answer does not depend on root itself being on screen.
void click(QWidget *root, const QString &key)
{
    auto *button = find<QAbstractButton>(root, key);
    QVERIFY2(button, qPrintable(key));
    QVERIFY2(button->isVisibleTo(root), qPrintable(key));
    button->click();
}

// Flattens the result into one string so that a single comparison covers both the kind and the
// saved text. An empty optional means the sheet was closed without a decision, and whatever is
// neither save nor delete counts as reveal.
QString savedText(const std::optional<NoteDetailsResult> &result)
{
    if (!result)
        return QStringLiteral("<none>");
    if (const auto *save = std::get_if<SaveNoteDetailsResult>(&*result))
        return QStringLiteral("save:") + save->text;
    return std::holds_alternative<DeleteNoteDetailsResult>(*result) ? QStringLiteral("delete")
                                                                      : QStringLiteral("reveal");
}

} // namespace

class TestNoteViews : public QObject
{
    Q_OBJECT

private:
    // Parent of the cards, sheets and panels under test; made anew for each run, so nothing left
    // open reaches the next one.
    std::unique_ptr<QWidget> m_window;

    // The three numbers are the room kept free at the right, at the top and at the bottom of the
    // window. The placement test uses the same ones.
    NoteDetailsSheetController openSheet(const std::optional<BookNote> &note,
        const std::optional<QString> &chapter = QStringLiteral("Глава первая"))
    {
        return showNoteDetailsSheet(m_window.get(), { 360, 40, 20 }, note, chapter);
    }
    // The open sheet; a closed one is hidden until it is deleted.
    QWidget *sheet() const
    {
        // A closed sheet can still be a child of the window while it waits for deletion, so the
        // first match by name could be the wrong one.
        for (QWidget *found : m_window->findChildren<QWidget *>(QStringLiteral("note-details-sheet"))) {
            if (!found->isHidden())
                return found;
        }
        // Null once no sheet is open, which lets tests wait for closing with QTRY_VERIFY.
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The expected times are written for Moscow, so the zone is fixed for the whole process.
        // Calling tzset makes the C library take up the changed variable, and this happens before
        // any test formats a date.
        qputenv("TZ", "Europe/Moscow");
        tzset();
    }

    // Qt Test calls this before each test function and each data row. Waiting until the window is
    // exposed matters for the checks of keyboard focus and visibility.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void cardSavesOnlyText()
    {
        // The card is placed by a point in screen coordinates, so the point inside the window has
        // to be converted.
        const QPoint at = m_window->mapToGlobal(QPoint(300, 200));
        QFuture<std::optional<NoteCardOutcome>> outcome = showNoteCard(m_window.get(), at, "Дождь");
        auto *card = find<NoteCard>(m_window.get(), "note-card");
        QVERIFY(card);
        QCOMPARE(card->width(), kNoteCardWidth);
        QVERIFY(find<QWidget>(card, "note-quote"));
        // Focus arrives through the event loop, so it is waited for and not checked at once.
        QTRY_COMPARE(QApplication::focusWidget(), find<QWidget>(card, "note-card-field"));

        find<QPlainTextEdit>(card, "note-card-field")->setPlainText(" \n\t ");
        click(card, "note-card-save");
        // Gives the event loop a moment to run, so that a card closing a little later would also
        // be noticed.
        QTest::qWait(10);
        QVERIFY(!outcome.isFinished());

        // The spaces in front and the line break at the end are expected to be gone from the saved
        // text, while the space between the words stays.
        find<QPlainTextEdit>(card, "note-card-field")->setPlainText("  Уточнить месяц\n");
        click(card, "note-card-save");
        QVERIFY(settle(outcome));
        QCOMPARE(outcome.result(), std::optional(NoteCardOutcome(NoteSaved { "Уточнить месяц" })));

        QFuture<std::optional<NoteCardOutcome>> cancelled = showNoteCard(m_window.get(), at, "");
        QTRY_VERIFY(find<NoteCard>(m_window.get(), "note-card"));
        // The first card may not be deleted yet, so the newest one is taken from the end of the
        // list. It was opened without a snippet and has no quote.
        auto *second = m_window->findChildren<NoteCard *>().constLast();
        QVERIFY(!find<QWidget>(second, "note-quote"));
        click(second, "note-card-cancel");
        QVERIFY(settle(cancelled));
        QCOMPARE(cancelled.result(), std::nullopt);

        // Deleting needs no text: the note and its mark are to go.
        QFuture<std::optional<NoteCardOutcome>> deleted = showNoteCard(m_window.get(), at, "Дождь");
        // Waits until the earlier cards are really gone, so that the one found can only be the new
        // card.
        QTRY_VERIFY(m_window->findChildren<NoteCard *>().size() == 1);
        click(m_window->findChildren<NoteCard *>().constLast(), "note-card-delete");
        QVERIFY(settle(deleted));
        QCOMPARE(deleted.result(), std::optional(NoteCardOutcome(NoteDeleted {})));
    }

    void sheetHeaderAndActions_data()
    {
        QTest::addColumn<std::optional<BookNote>>("note");
        QTest::addColumn<std::optional<QString>>("chapter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("quote");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("new") << std::optional<BookNote>() << std::optional<QString>()
                             << "Новая личная заметка" << "Ссылки, выписки и идеи вне рукописи"
                             << false << QStringList { "cancel-note-details", "save-note-details" };
        // A personal note has no chapter to name, so the subtitle is the date alone. The day is
        // written without a leading zero and the month with one.
        QTest::newRow("personal")
            << std::optional(personal()) << std::optional<QString>() << "Личная заметка"
            << "5.03.2025 12:07" << false
            << QStringList { "delete-note-details", "edit-note-details" };
        QTest::newRow("anchored")
            << std::optional(anchored()) << std::optional<QString>("Глава первая")
            << "Заметка к тексту" << "Глава первая · 5.03.2025 12:07" << true
            << QStringList { "delete-note-details", "reveal-note-in-text", "edit-note-details" };
        // Without a known title the subtitle falls back to "Глава". An empty snippet takes away
        // the quote but not the button that leads to the text, since the note still has its
        // chapter.
        QTest::newRow("anchored, no title, no snippet")
            << std::optional(anchored(QString())) << std::optional<QString>()
            << "Заметка к тексту" << "Глава · 5.03.2025 12:07" << false
            << QStringList { "delete-note-details", "reveal-note-in-text", "edit-note-details" };
    }
    void sheetHeaderAndActions()
    {
        QFETCH(std::optional<BookNote>, note);
        QFETCH(std::optional<QString>, chapter);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, quote);
        QFETCH(QStringList, buttons);
        // The returned controller is dropped at once, and the sheet is expected to stay open
        // without it.
        openSheet(note, chapter);
        QWidget *shown = sheet();
        QVERIFY(shown);
        QStringList labels;
        for (QLabel *label : shown->findChildren<QLabel *>())
            labels.append(label->text());
        QVERIFY2(labels.contains(title), qPrintable(labels.join(" | ")));
        QVERIFY2(labels.contains(subtitle), qPrintable(labels.join(" | ")));
        // Checks that the quote exists at all, not that it is visible: a note without a snippet
        // gets no such widget.
        QCOMPARE(bool(find<QWidget>(shown, "note-quote")), quote);
        QStringList visible;
        // Hidden buttons are skipped, and the rest are compared in the order they are found, so
        // the sequence in the data rows matters as well as the names.
        for (QPushButton *button :
            find<QWidget>(shown, "note-details-fixed-actions")->findChildren<QPushButton *>()) {
            if (button->isVisibleTo(shown))
                visible.append(button->objectName());
        }
        QCOMPARE(visible, buttons);
        // A new note opens straight in the editing field, an existing one as text to read. The two
        // are never shown together.
        QCOMPARE(find<QWidget>(shown, "note-details-field")->isVisibleTo(shown), !note.has_value());
        QCOMPARE(find<QWidget>(shown, "note-details-text")->isVisibleTo(shown), note.has_value());
    }

    // Placed against the side panel, at most 520 wide, never closer than 8 to the left edge.
    void placement_data()
    {
        QTest::addColumn<QSize>("host");
        QTest::addColumn<QRect>("box");
        // The panel leaves 1400 - 360 = 1040 as the right edge, and the full width of 520 puts the
        // left edge at 520. The height is 900 - 40 - 20 = 840.
        QTest::newRow("wide") << QSize(1400, 900) << QRect(520, 40, 520, 840);
        // The right edge is 600 - 360 = 240, where a full width would start at -280. The left edge
        // is held at 8 instead, which leaves a width of 232; the height is 500 - 60 = 440.
        QTest::newRow("narrow") << QSize(600, 500) << QRect(8, 40, 232, 440);
    }
    void placement()
    {
        QFETCH(QSize, host);
        QFETCH(QRect, box);
        QCOMPARE(MorvaneSideSheet::restingGeometry(host, { 360, 40, 20 }), box);
    }

    void newNoteFlows()
    {
        NoteDetailsSheetController cancelled = openSheet(std::nullopt);
        QFuture<std::optional<NoteDetailsResult>> first = cancelled.result();
        click(sheet(), "cancel-note-details");
        QVERIFY(settle(first));
        QCOMPARE(savedText(first.result()), QStringLiteral("<none>"));
        // Hiding may come after the result does, so it is waited for before the next sheet is
        // opened.
        QTRY_VERIFY(!sheet());

        NoteDetailsSheetController controller = openSheet(std::nullopt);
        QFuture<std::optional<NoteDetailsResult>> result = controller.result();
        find<QPlainTextEdit>(sheet(), "note-details-field")->setPlainText("   ");
        click(sheet(), "save-note-details");
        // Saving blank text must leave the sheet open, so that the same controller can still
        // deliver a result after real text is typed.
        QVERIFY(!controller.isClosed());
        find<QPlainTextEdit>(sheet(), "note-details-field")->setPlainText(" Идея для финала ");
        click(sheet(), "save-note-details");
        QVERIFY(settle(result));
        QCOMPARE(savedText(result.result()), QStringLiteral("save:Идея для финала"));
        // The first result stands: closing again with another one must not replace what was
        // already delivered.
        controller.close(DeleteNoteDetailsResult {});
        QCOMPARE(savedText(result.result()), QStringLiteral("save:Идея для финала"));
        QTRY_VERIFY(!sheet());
    }

    void existingNoteFlows()
    {
        NoteDetailsSheetController controller = openSheet(anchored());
        QWidget *shown = sheet();
        QCOMPARE(find<QLabel>(shown, "note-details-text")->text(), anchored().text());
        click(shown, "edit-note-details");
        auto *field = find<QPlainTextEdit>(shown, "note-details-field");
        QVERIFY(field->isVisibleTo(shown));
        QCOMPARE(field->toPlainText(), anchored().text());
        field->setPlainText("Черновик правки");
        // While an existing note is being edited, cancel goes back to reading and the sheet stays
        // open. For a new note the same button closes the sheet.
        click(shown, "cancel-note-details");
        QVERIFY(!controller.isClosed());
        QVERIFY(!field->isVisibleTo(shown));
        QCOMPARE(find<QLabel>(shown, "note-details-text")->text(), anchored().text());
        click(shown, "edit-note-details");
        // The field is filled from the note again each time editing starts, so the abandoned draft
        // does not come back.
        QCOMPARE(field->toPlainText(), anchored().text());
        click(shown, "cancel-note-details");

        QFuture<std::optional<NoteDetailsResult>> result = controller.result();
        click(shown, "reveal-note-in-text");
        QVERIFY(settle(result));
        QCOMPARE(savedText(result.result()), QStringLiteral("reveal"));

        NoteDetailsSheetController removed = openSheet(personal());
        QFuture<std::optional<NoteDetailsResult>> removal = removed.result();
        // The sheet is looked up again here, because the pointer taken earlier belongs to the one
        // just closed.
        click(sheet(), "delete-note-details");
        QVERIFY(settle(removal));
        QCOMPARE(savedText(removal.result()), QStringLiteral("delete"));

        NoteDetailsSheetController closed = openSheet(personal());
        QFuture<std::optional<NoteDetailsResult>> none = closed.result();
        click(sheet(), "close-note-details");
        QVERIFY(settle(none));
        QCOMPARE(savedText(none.result()), QStringLiteral("<none>"));
        QTRY_VERIFY(!sheet());

        // With no window to show it over, the controller comes back already closed, so a caller
        // has nothing to wait for.
        QVERIFY(showNoteDetailsSheet(nullptr, {}, std::nullopt, std::nullopt).isClosed());
    }

    void panelListsNotesAndFollowsThem()
    {
        QTemporaryDir folder;
        BookNotes notes(WorkspaceNotesStore(folder.path()));
        settle(notes.load());
        QStringList calls;
        NotesInspector::Inputs inputs;
        // The panel is handed a plain pointer to the notes, and its callbacks write to a local
        // list. Both are declared before the panel and so are destroyed after it.
        inputs.notes = &notes;
        inputs.chapterTitle = [](const QString &id) {
            return id == "ch-1" ? QStringLiteral("Глава первая") : QStringLiteral("Глава");
        };
        // A page is known for the first note alone; the others show how the line looks without
        // one.
        inputs.pageOf = [](const BookNote &note) {
            return note.id() == "note-1" ? std::optional(3) : std::nullopt;
        };
        inputs.onCreate = [&calls] { calls.append("create"); };
        inputs.onOpen = [&calls](const BookNote &note) { calls.append("open " + note.id()); };
        inputs.onDelete = [&calls](const BookNote &note) { calls.append("delete " + note.id()); };
        // The panel lives on the stack although it has a parent. It is destroyed when the test
        // ends, before cleanup deletes the window, and takes itself off the window's children
        // then.
        NotesInspector panel(inputs, m_window.get());
        panel.resize(360, 700);
        panel.show();
        QVERIFY(find<QWidget>(&panel, "notes-empty")->isVisible());
        click(&panel, "create-personal-note");

        notes.add(anchored());
        notes.add(personal());
        // The chapter of this note is unknown to the title callback, which answers with the plain
        // "Глава", and it has no page.
        notes.add(BookNote("note-3", QString("ch-gone"), "Без страницы", "фрагмент", kCreated));
        QVERIFY(!find<QWidget>(&panel, "notes-empty")->isVisible());
        const auto metas = [&panel] {
            QStringList shown;
            for (QLabel *meta : panel.findChildren<QLabel *>("note-cell-meta")) {
                // A cell replaced by a newer one may still be waiting for deletion, so hidden
                // labels are not counted.
                if (meta->isVisible())
                    shown.append(meta->text());
            }
            return shown;
        };
        // The parts are chapter title, page and date. A missing page is left out together with its
        // separator, and a personal note has "Личная" in place of the chapter.
        QTRY_COMPARE(metas(),
            QStringList({ "Глава первая · стр. 3 · 5 марта", "Личная · 5 марта",
                "Глава · 5 марта" }));
        QWidget *cell = find<QWidget>(&panel, "note-cell-note-2");
        QCOMPARE(cell->accessibleName(), QStringLiteral("Заметка: Ссылка на архив"));
        QVERIFY(!find<QWidget>(&panel, "note-cell-delete-note-2")->isVisible());
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 10));
        // The delete button stays hidden until the pointer is over the cell. The enter event is
        // sent by hand, so the test does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(cell, &enter);
        click(&panel, "note-cell-delete-note-2");
        // The exact list also shows that pressing delete does not open the note: there is one
        // open, from the click on the cell.
        QCOMPARE(calls, QStringList({ "create", "open note-2", "delete note-2" }));

        notes.remove("note-2");
        // The cell is removed through the event loop, so the test waits for it to disappear.
        QTRY_VERIFY(!find<QWidget>(&panel, "note-cell-note-2"));
        // The remaining anchored note must still show its quote after the list has been rebuilt or
        // updated around it.
        QVERIFY(!find<QWidget>(find<QWidget>(&panel, "note-cell-note-1"), "note-quote")->isHidden());
    }
};

MORVANE_TEST(TestNoteViews)
#include "tst_note_views.moc"
