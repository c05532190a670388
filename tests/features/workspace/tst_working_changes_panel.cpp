/*
 * Drives the panel that lists a book's changed pages and commits them under a comment, using a
 * real session and changes controller over a repository whose calls can be counted, held or made
 * to fail. A save makes the session announce a change, the controller reads the working changes
 * again 10 ms later, and the panel then lists the pages its callback supplies. The tests therefore
 * fill in the pages before saving, and wait with the QTRY macros because no manual clock is passed
 * here.
 */
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_autosave.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/presentation/working_changes_panel.h"
#include "scripted_repository.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

// A book of three chapters with c1 open, its changes read once, and the panel over them.
struct PanelFixture
{
    PanelFixture()
        : repository(book.repository())
        , session(book.session(), repository, BookSession::Options { 60s, {}, {} })
        , changes(session, repository, 10ms)
    {
        // As the section that owns the changes does.
        QObject::connect(
            &session, &BookSession::changed, &changes, &WorkingChangesController::bookChanged);
        // Loaded only after the connection is made, so that a change announced during the load
        // reaches the controller too.
        resultOf(session.loadOutline());
        QTRY_COMPARE(repository.count("readWorkingChanges"), 1);
        // Both callbacks capture the fixture and use its lists when called, so a test may replace
        // the pages after the panel is built.
        panel = std::make_unique<WorkingChangesPanel>(
            changes, [this] { return pages; }, [this](const PageChange &page) { opened.append(page); });
        panel->resize(280, 600);
        // isVisible() is true only when the ancestors are shown as well, so the visibility checks
        // need the panel itself on screen.
        panel->show();
    }

    // Replaces the whole text of the chapter's last block and waits for the save to end; the
    // reading that follows is still to come when this returns.
    void typeAndSave(const QString &text)
    {
        MorvaneEditorController &editor = *session.documentController();
        const MorvaneBlock &block = editor.blocks().constLast();
        QVERIFY(editor.replaceTextRange(block.id(), 0, int(block.length()), text));
        QVERIFY(resultOf(session.autosave()->saveNow()));
    }
    QLabel *count() const { return panel->findChild<QLabel *>(QStringLiteral("working-changes-count")); }
    QWidget *empty() const { return panel->findChild<QWidget *>(QStringLiteral("working-changes-empty")); }

    test::ProjectBookFixture book;
    test::ScriptedRepository repository;
    BookSession session;
    WorkingChangesController changes;
    QList<PageChange> pages;
    QList<PageChange> opened;
    // Declared last and so destroyed first, while the controller it refers to and the lists its
    // callbacks use are still alive.
    std::unique_ptr<WorkingChangesPanel> panel;
};

} // namespace

class TestWorkingChangesPanel : public QObject
{
    Q_OBJECT

private slots:
    // The comment typed here is a valid one, so it is the lack of changes alone that keeps the
    // button off.
    void nothingToFixate()
    {
        PanelFixture f;
        QVERIFY(!f.count()->isVisible());
        QVERIFY(f.empty()->isVisible());
        QCOMPARE(f.panel->total(), 0);
        f.panel->commentField()->setPlainText(QStringLiteral("Правка"));
        QVERIFY(!f.panel->fixateButton()->isEnabled());
    }

    void changedPagesAreListedAndFixedWithTheComment()
    {
        PanelFixture f;
        f.pages = { { QStringLiteral("c1"), QStringLiteral("Глава 1"), 1, 0, QStringLiteral("Утро"),
            WorkingChangeKind::modified } };
        f.typeAndSave(QStringLiteral("Новый текст главы"));
        QTRY_COMPARE(f.panel->total(), 1);
        QVERIFY(f.count()->isVisible());
        QCOMPARE(f.count()->text(), QStringLiteral("1"));
        QVERIFY(!f.empty()->isVisible());

        // A row is named after the chapter id and the page's index in the chapter, counted from 0,
        // while bookPage counts from 1 through the book.
        QWidget *row = f.panel->findChild<QWidget *>(QStringLiteral("working-change-page-c1-0"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened.first().bookPage, 1);

        // Blanks keep the button off, and submitting them does nothing.
        f.panel->commentField()->setPlainText(QStringLiteral("   "));
        QVERIFY(!f.panel->fixateButton()->isEnabled());
        f.panel->fixate();
        QCOMPARE(f.repository.count("fixateChanges"), 0);

        // The blanks around the comment are trimmed before it reaches the repository, as the
        // recorded call shows below.
        f.panel->commentField()->setPlainText(QStringLiteral("  Правка первой главы "));
        QVERIFY(f.panel->fixateButton()->isEnabled());
        f.repository.calls.clear();
        QTest::mouseClick(f.panel->fixateButton(), Qt::LeftButton);
        // The field is emptied once the fixation succeeds, which makes it the sign to wait for
        // before looking at the calls.
        QTRY_VERIFY(f.panel->commentField()->toPlainText().isEmpty());
        QVERIFY(f.repository.calls.contains(QStringLiteral("fixateChanges Правка первой главы")));
    }

    // A book never fixed lists every page: the list makes rows only around the view, and a
    // hidden panel waits until it is shown, yet every page can be reached and opened.
    void aBookOfThousandsOfChangedPages()
    {
        PanelFixture f;
        // Hidden before the pages exist, so that no rows can be made for them until it is shown
        // again.
        f.panel->hide();
        for (int chapter = 0; chapter < 100; ++chapter) {
            const QString id = QStringLiteral("c%1").arg(chapter + 1);
            for (int page = 0; page < 30; ++page) {
                // Book pages run on through the chapters: the last one, chapter 99 and page 29
                // counted from 0, gets 99 * 30 + 29 + 1 = 3000.
                f.pages.append({ id, QStringLiteral("Глава %1").arg(chapter + 1),
                    chapter * 30 + page + 1, page, QString(), WorkingChangeKind::modified });
            }
        }
        f.typeAndSave(QStringLiteral("Новый текст главы"));
        // One reading comes from the fixture and one from the save.
        QTRY_COMPARE(f.repository.count("readWorkingChanges"), 2);
        // Gives the hidden panel a turn to react to the reading, so the zeros below do not merely
        // come from checking too early.
        QCoreApplication::processEvents();
        QCOMPARE(f.panel->findChildren<QWidget *>(QStringLiteral("working-change-page-c1-0")).size(), 0);
        QCOMPARE(f.panel->total(), 0);

        f.panel->show();
        // The second reading's list reaches the panel in a later turn on a busy machine.
        QTRY_COMPARE(f.panel->total(), 3000);
        // Counts the row widgets that exist at any depth under the panel, whether or not they are
        // in view.
        const auto rows = [&] {
            int count = 0;
            for (QWidget *row : f.panel->findChildren<QWidget *>()) {
                if (row->objectName().startsWith(QStringLiteral("working-change-page-")))
                    ++count;
            }
            return count;
        };
        // A loose bound, a tenth of the 3000 pages: it tells rows made around the view from rows
        // made for the whole list without fixing their exact number.
        QVERIFY2(rows() < 300, qPrintable(QString::number(rows())));
        QVERIFY(f.panel->findChild<QWidget *>(QStringLiteral("working-change-page-c1-0")));

        auto *scroll = f.panel->findChild<QScrollArea *>(QStringLiteral("working-changes-list"));
        // The rows at the end must exist as soon as the bar has moved, since the lookup that
        // follows does not wait.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QWidget *last = f.panel->findChild<QWidget *>(QStringLiteral("working-change-page-c100-29"));
        QVERIFY(last);
        QVERIFY(last->isVisible());
        // isVisible() stays true for a row scrolled out of sight, so its rectangle is also checked
        // against the viewport.
        QVERIFY(scroll->viewport()->rect().contains(
            QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())));
        QVERIFY(rows() < 300);
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened.first().bookPage, 3000);
    }

    void aFailedFixationKeepsTheCommentAndShowsTheError()
    {
        PanelFixture f;
        f.pages = { { QStringLiteral("c1"), QStringLiteral("Глава 1"), 1, 0, QString(),
            WorkingChangeKind::modified } };
        f.typeAndSave(QStringLiteral("Новый текст главы"));
        // The list of the save's own reading has to arrive before readings are held below, or the
        // panel would have nothing to fixate.
        QTRY_COMPARE(f.panel->total(), 1);
        f.repository.failNext("fixateChanges", QStringLiteral("Диск переполнен."));
        // The read that follows a fixation clears the error when it succeeds; held, it cannot.
        f.repository.hold("readWorkingChanges");
        f.panel->commentField()->setPlainText(QStringLiteral("Правка"));
        f.panel->fixate();
        auto *error = f.panel->findChild<QLabel *>(QStringLiteral("working-changes-error"));
        QTRY_VERIFY(error->isVisible());
        QVERIFY(error->text().contains(QStringLiteral("Диск переполнен.")));
        // The comment stays and the button remains on, so the author can try again without
        // retyping.
        QCOMPARE(f.panel->commentField()->toPlainText(), QStringLiteral("Правка"));
        QVERIFY(f.panel->fixateButton()->isEnabled());
        f.repository.release("readWorkingChanges");
    }
};

MORVANE_TEST(TestWorkingChangesPanel)
#include "tst_working_changes_panel.moc"
