// The open chapter's page beside the panels: whatever the window and whichever side section is
// open, every line of the page is on screen, without a scroll bar across, and a click on a word
// puts the caret in that word.
#include "app/morvane_book_sections.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/document_scrollbar.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

// The click test measures offsets into this text, so the paragraph must start its block and put at
// least two words on the first line.
const QString kParagraph = QStringLiteral(
    "Осенью в старом саду становилось тихо, и только ветер шевелил последние листья на яблонях. "
    "Она долго стояла у окна, глядя, как над рекой поднимается туман, и думала о письме, "
    "которое так и не решилась отправить.");

// Owns a book and the screen built over it. The screen pointer stays null until open() runs, so
// editor() may be called only after that.
struct PageFitFixture
{
    WorkspaceScreen &open(QSize size)
    {
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &book.repository();
        inputs.sections = morvaneBookSections();
        // A debounce of a minute keeps the autosave timer from firing over the text the test has
        // just typed in.
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        // The size is set before show(), so the first layout already happens in the window under
        // test.
        screen->resize(size);
        screen->show();
        return *screen;
    }
    // Dereferences both the screen and its page editor without a check; the tests wait for
    // isRevealed() before they come here.
    VirtualizedDocumentEditor &editor() const { return *screen->pageEditor(); }

    // Declared before the screen, so it is destroyed after it: the screen holds a plain pointer to
    // this book's repository.
    test::ProjectBookFixture book { 2 };
    std::unique_ptr<WorkspaceScreen> screen;
};

} // namespace

class TestWorkspaceScreenPageFit : public QObject
{
    Q_OBJECT

private slots:
    // An empty section name stands for a window with no side section open. The larger window is
    // tried with four sections, the smaller one with notes alone.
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
        // The document controller and the page geometry are read below, so the test waits until
        // the screen has been revealed.
        QTRY_VERIFY(screen.isRevealed());
        MorvaneEditorController &controller = *screen.state().bookSession()->documentController();
        const QString id = controller.blocks().constFirst().id();
        // Replaces the first block from offset 0 to its full length. Nothing is left in front of
        // the paragraph, so a character offset in kParagraph is the same offset in the block.
        QVERIFY(controller.replaceTextRange(
            id, 0, int(controller.blocks().constFirst().length()), kParagraph));
        if (!section.isEmpty()) {
            screen.openSection(section);
            // Makes sure the section really took its room; otherwise the row would measure the
            // page without a panel beside it.
            QCOMPARE(screen.openSectionId(), std::optional(section));
        }

        VirtualizedDocumentEditor &editor = f.editor();
        QWidget *viewport = editor.viewport();
        // The page is looked up by name, numbered by the slots before it: with slotsBefore() at 3
        // the name is "virtual-page-3".
        const QString page
            = QStringLiteral("virtual-page-%1").arg(editor.canvasSlots().slotsBefore());
        // Reads the geometry afresh on each call, because QTRY_VERIFY repeats it while the layout
        // settles. A page with no rectangle yet counts as not on screen.
        const auto onScreen = [&] {
            const auto sheet = editor.rectOf(page);
            // The text column clears the editor's own scroll bar at the right edge.
            const double margin = editor.canvasGeometry().marginRight() * editor.scale();
            const double textRight = sheet ? sheet->right() - margin : 0;
            // The sheet may run to the viewport's edge, under the vertical scroll bar; the text
            // column must end before that bar.
            return sheet && sheet->left() >= 0 && sheet->right() <= viewport->width()
                && textRight <= viewport->width() - DocumentScrollbar::kWidth
                && !editor.horizontalScrollBar()->isVisible();
        };
        QTRY_VERIFY(onScreen());
        // Pages that fit are drawn at the book's on-screen width (the standard 800 px); shrunk
        // ones stay readable.
        const double room = viewport->width();
        const double pageWidth = editor.canvasGeometry().width();
        const double chosen = onScreenPageWidth(PageWidthPreset::standard);
        // The room needed is the page width plus 48, scaled as the page is. For a page 600 wide
        // drawn at 800, that is 648 * 800 / 600 = 864 px: a viewport of 864 shows it at 800, one
        // of 863 must shrink it.
        if (room >= (pageWidth + 48) * chosen / pageWidth)
            QVERIFY(qAbs(editor.rectOf(page)->width() - chosen) < 0.5);
        else
            QVERIFY(editor.rectOf(page)->width() < chosen);
        QVERIFY(editor.scale() >= VirtualizedDocumentEditor::kMinimumScale);

        // The word that ends the first line, the one a page too wide would cut off.
        const double firstLine = editor.caretRect({ id, 0 })->top();
        // Negative starting values mean no word found yet, and let the first word on the line win
        // the comparison below.
        qsizetype start = -1;
        qsizetype end = -1;
        double right = -1;
        // Without Unicode properties \w matches ASCII letters alone, and this Cyrillic text would
        // give no words.
        const QRegularExpression word(QStringLiteral("\\w+"),
            QRegularExpression::UseUnicodePropertiesOption);
        for (const QRegularExpressionMatch &match : word.globalMatch(kParagraph)) {
            // Measures the caret just after the word: the first word covers offsets 0 to 6, so it
            // is measured at 6.
            const QRectF after = *editor.caretRect({ id, int(match.capturedEnd()) });
            // Carets whose tops agree within half a pixel share a line; among those the one
            // farthest right is kept.
            if (qAbs(after.top() - firstLine) < 0.5 && after.left() > right) {
                start = match.capturedStart();
                end = match.capturedEnd();
                right = after.left();
            }
        }
        // Fails both when nothing was found (-1) and when the line holds just its opening word,
        // which starts at 0.
        QVERIFY(start > 0);
        const QRectF from = *editor.caretRect({ id, int(start) });
        const QRectF to = *editor.caretRect({ id, int(end) });
        QVERIFY(to.left() < viewport->width() - DocumentScrollbar::kWidth);
        // Aims halfway between the carets at the word's two ends: with edges at 700 and 760 the
        // click lands at 730.
        const QPoint inWord((from.left() + to.left()) / 2, from.center().y());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, inWord);
        const auto &selection = controller.selection();
        QVERIFY(selection && selection->isCollapsed());
        QCOMPARE(selection->extentBlockId(), id);
        // Both bounds are strict, since a caret at either end could come from a click beside the
        // word. For a word over offsets 30 to 36, 31 to 35 pass.
        QVERIFY(selection->extentOffset() > start && selection->extentOffset() < end);
    }

    // «Ширина страницы на экране» in the book's settings sets how wide the page is drawn where
    // the window has room, at once; a narrower window still shrinks it to fit.
    void theChosenPageWidthIsTheDrawnOne_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("drawn");
        QTest::newRow("narrow") << int(PageWidthPreset::narrow) << QSize(1600, 1000) << 760.0;
        QTest::newRow("standard") << int(PageWidthPreset::standard) << QSize(1600, 1000) << 800.0;
        QTest::newRow("wide") << int(PageWidthPreset::wide) << QSize(1600, 1000) << 840.0;
        // A drawn width of 0 marks the row with no exact figure: the page must merely shrink and
        // fit.
        QTest::newRow("wide, small window") << int(PageWidthPreset::wide) << QSize(900, 640) << 0.0;
    }
    void theChosenPageWidthIsTheDrawnOne()
    {
        QFETCH(int, preset);
        QFETCH(QSize, window);
        QFETCH(double, drawn);
        PageFitFixture f;
        WorkspaceScreen &screen = f.open(window);
        QTRY_VERIFY(screen.isRevealed());
        const ProjectSession project = screen.project();
        // The project is const, so the new width goes into a changed copy, handed to the screen
        // while it is already open.
        screen.applyProjectSettings(project.withDocumentAppearance(
            project.documentAppearance().withPageWidth(PageWidthPreset(preset))));
        VirtualizedDocumentEditor &editor = f.editor();
        const QString page
            = QStringLiteral("virtual-page-%1").arg(editor.canvasSlots().slotsBefore());
        // A page without a rectangle gives -1, which satisfies neither the exact comparison nor
        // the check for a width above 0.
        const auto width
            = [&] { return editor.rectOf(page) ? editor.rectOf(page)->width() : -1.0; };
        if (drawn > 0) {
            QTRY_VERIFY2(qAbs(width() - drawn) < 0.5, qPrintable(QString::number(width())));
        } else {
            QTRY_VERIFY(width() > 0);
            // 840 is what the same preset draws in the large window, so the small one has to come
            // out below it.
            QVERIFY(width() < 840);
            QVERIFY(editor.rectOf(page)->right() <= editor.viewport()->width());
        }
    }

    // Tab goes through the screen in the order it is drawn, left to right, and round again.
    void tabGoesThroughTheScreenInTheOrderItIsDrawn()
    {
        PageFitFixture f;
        WorkspaceScreen &screen = f.open(QSize(1600, 1000));
        QTRY_VERIFY(screen.isRevealed());
        screen.openSection(QStringLiteral("notes"));
        QWidget *canvas = &f.editor();
        // Taken after the notes section has opened, in the screen's coordinates, so that
        // regionOf() compares positions in one system.
        const int canvasLeft = canvas->mapTo(&screen, QPoint()).x();
        const int canvasRight = canvasLeft + canvas->width();
        // 0 the left rail, 1 the left panel, 2 the text, 3 the side panel, 4 the right rail.
        const auto regionOf = [&](QWidget *widget) {
            // A widget is placed by its centre. In a screen 1600 wide, x = 55 is the left rail and
            // 56 the left panel; 1544 is still the side panel and 1545 the right rail.
            const int x = widget->mapTo(&screen, widget->rect().center()).x();
            if (x < canvasLeft)
                return x < 56 ? 0 : 1;
            if (x < canvasRight)
                return 2;
            return x > screen.width() - 56 ? 4 : 3;
        };
        // Sends Tab to whichever widget holds the focus now, as it moves with each press, and
        // returns the one that holds it afterwards.
        const auto press = [&](Qt::KeyboardModifiers modifiers) {
            QWidget *focused = screen.window()->focusWidget();
            QTest::keyClick(focused, Qt::Key_Tab, modifiers);
            return screen.window()->focusWidget();
        };
        // The walk has to start at the rail's first Tab stop. From a later one it would re-enter
        // region 0 after region 4, and the order check would fail.
        QWidget *first = nullptr;
        for (QWidget *widget : screen.findChildren<QAbstractButton *>()) {
            if (widget->isVisible() && regionOf(widget) == 0
                && widget->focusPolicy() & Qt::TabFocus) {
                first = widget;
                break;
            }
        }
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QList<int> regions { 0 };
        QWidget *at = first;
        // The limit ends the walk if Tab gets caught in a loop that never returns to the start;
        // the comparison after it then fails.
        for (int step = 0; step < 200; ++step) {
            at = press(Qt::NoModifier);
            // Leaves before recording the return to the start, which would add a 0 after the last
            // region.
            if (at == first)
                break;
            regions.append(regionOf(at));
        }
        QCOMPARE(at, first);
        // Repeats are fine, as a region can hold several stops: 0 0 1 2 3 3 4 passes, 0 2 1 does
        // not.
        QVERIFY2(std::is_sorted(regions.cbegin(), regions.cend()),
            qPrintable(QStringList([&] {
                QStringList shown;
                for (int region : regions)
                    shown.append(QString::number(region));
                return shown;
            }())
                           .join(u' ')));
        // Order alone would accept 0 2 4, so the five regions are also checked for being visited.
        for (int region : { 0, 1, 2, 3, 4 })
            QVERIFY2(regions.contains(region), qPrintable(QString::number(region)));
    }
};

MORVANE_TEST(TestWorkspaceScreenPageFit)
#include "tst_workspace_screen_page_fit.moc"
