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
        , session(book.session(), repository, BookSession::Options { 60s, {} })
        , changes(session, repository, 10ms)
    {
        resultOf(session.loadOutline());
        QTRY_COMPARE(repository.count("readWorkingChanges"), 1);
        panel = std::make_unique<WorkingChangesPanel>(
            changes, [this] { return pages; }, [this](const PageChange &page) { opened.append(page); });
        panel->resize(280, 600);
        panel->show();
    }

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
    std::unique_ptr<WorkingChangesPanel> panel;
};

} // namespace

class TestWorkingChangesPanel : public QObject
{
    Q_OBJECT

private slots:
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

        f.panel->commentField()->setPlainText(QStringLiteral("  Правка первой главы "));
        QVERIFY(f.panel->fixateButton()->isEnabled());
        f.repository.calls.clear();
        QTest::mouseClick(f.panel->fixateButton(), Qt::LeftButton);
        QTRY_VERIFY(f.panel->commentField()->toPlainText().isEmpty());
        QVERIFY(f.repository.calls.contains(QStringLiteral("fixateChanges Правка первой главы")));
    }

    void aFailedFixationKeepsTheCommentAndShowsTheError()
    {
        PanelFixture f;
        f.pages = { { QStringLiteral("c1"), QStringLiteral("Глава 1"), 1, 0, QString(),
            WorkingChangeKind::modified } };
        f.typeAndSave(QStringLiteral("Новый текст главы"));
        QTRY_COMPARE(f.panel->total(), 1);
        f.repository.failNext("fixateChanges", QStringLiteral("Диск переполнен."));
        // The read that follows a fixation clears the error when it succeeds; held, it cannot.
        f.repository.hold("readWorkingChanges");
        f.panel->commentField()->setPlainText(QStringLiteral("Правка"));
        f.panel->fixate();
        auto *error = f.panel->findChild<QLabel *>(QStringLiteral("working-changes-error"));
        QTRY_VERIFY(error->isVisible());
        QVERIFY(error->text().contains(QStringLiteral("Диск переполнен.")));
        QCOMPARE(f.panel->commentField()->toPlainText(), QStringLiteral("Правка"));
        QVERIFY(f.panel->fixateButton()->isEnabled());
        f.repository.release("readWorkingChanges");
    }
};

MORVANE_TEST(TestWorkingChangesPanel)
#include "tst_working_changes_panel.moc"
