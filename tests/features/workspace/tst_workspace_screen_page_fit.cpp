// The open chapter's page beside the panels: whatever the window and whichever side section is
// open, every line of the page is on screen, without a scroll bar across, and a click on a word
// puts the caret in that word.
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/document_scrollbar.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

const QString kParagraph = QStringLiteral(
    "Осенью в старом саду становилось тихо, и только ветер шевелил последние листья на яблонях. "
    "Она долго стояла у окна, глядя, как над рекой поднимается туман, и думала о письме, "
    "которое так и не решилась отправить.");

struct PageFitFixture
{
    WorkspaceScreen &open(QSize size)
    {
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &book.repository();
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(size);
        screen->show();
        return *screen;
    }
    VirtualizedDocumentEditor &editor() const { return *screen->pageEditor(); }

    test::ProjectBookFixture book { 2 };
    std::unique_ptr<WorkspaceScreen> screen;
};

} // namespace

class TestWorkspaceScreenPageFit : public QObject
{
    Q_OBJECT

private slots:
    void theWholeLineIsOnScreenBesideThePanels_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("section");
        const QSize laptop(1440, 900);
        const QSize small(900, 640);
        QTest::newRow("1440, no section") << laptop << QString();
        for (const char *section : { "notes", "search", "statistics", "history" }) {
            QTest::newRow(qPrintable(QStringLiteral("1440, ") + QLatin1String(section)))
                << laptop << QString::fromLatin1(section);
        }
        QTest::newRow("900, no section") << small << QString();
        QTest::newRow("900, notes") << small << QStringLiteral("notes");
    }
    void theWholeLineIsOnScreenBesideThePanels()
    {
        QFETCH(QSize, window);
        QFETCH(QString, section);
        PageFitFixture f;
        WorkspaceScreen &screen = f.open(window);
        QTRY_VERIFY_WITH_TIMEOUT(screen.isRevealed(), 20000);
        MorvaneEditorController &controller = *screen.bookSession()->documentController();
        const QString id = controller.blocks().constFirst().id();
        QVERIFY(controller.replaceTextRange(
            id, 0, int(controller.blocks().constFirst().length()), kParagraph));
        if (!section.isEmpty()) {
            screen.openSection(section);
            QCOMPARE(screen.openSectionId(), std::optional(section));
        }

        VirtualizedDocumentEditor &editor = f.editor();
        QWidget *viewport = editor.viewport();
        const QString page
            = QStringLiteral("virtual-page-%1").arg(editor.canvasSlots().slotsBefore());
        const auto onScreen = [&] {
            const auto sheet = editor.rectOf(page);
            // The text column clears the editor's own scroll bar at the right edge.
            const double margin = editor.canvasGeometry().marginRight() * editor.scale();
            const double textRight = sheet ? sheet->right() - margin : 0;
            return sheet && sheet->left() >= 0 && sheet->right() <= viewport->width()
                && textRight <= viewport->width() - DocumentScrollbar::kWidth
                && !editor.horizontalScrollBar()->isVisible();
        };
        QTRY_VERIFY(onScreen());
        // Pages that fit are drawn at their own size; shrunk ones stay readable.
        const double room = viewport->width();
        const double needed = editor.canvasGeometry().width() + 48;
        QCOMPARE(editor.scale() < 1.0, room < needed);
        QVERIFY(editor.scale() >= VirtualizedDocumentEditor::kMinimumScale);

        // The word that ends the first line, the one a page too wide would cut off.
        const double firstLine = editor.caretRect({ id, 0 })->top();
        qsizetype start = -1;
        qsizetype end = -1;
        double right = -1;
        const QRegularExpression word(QStringLiteral("\\w+"),
            QRegularExpression::UseUnicodePropertiesOption);
        for (const QRegularExpressionMatch &match : word.globalMatch(kParagraph)) {
            const QRectF after = *editor.caretRect({ id, int(match.capturedEnd()) });
            if (qAbs(after.top() - firstLine) < 0.5 && after.left() > right) {
                start = match.capturedStart();
                end = match.capturedEnd();
                right = after.left();
            }
        }
        QVERIFY(start > 0);
        const QRectF from = *editor.caretRect({ id, int(start) });
        const QRectF to = *editor.caretRect({ id, int(end) });
        QVERIFY(to.left() < viewport->width() - DocumentScrollbar::kWidth);
        const QPoint inWord((from.left() + to.left()) / 2, from.center().y());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, inWord);
        const auto &selection = controller.selection();
        QVERIFY(selection && selection->isCollapsed());
        QCOMPARE(selection->extentBlockId(), id);
        QVERIFY(selection->extentOffset() > start && selection->extentOffset() < end);
    }
};

MORVANE_TEST(TestWorkspaceScreenPageFit)
#include "tst_workspace_screen_page_fit.moc"
