// Shows the page editor as an author sees it: a chapter with a note, an edit proposal, a spelling
// finding, a selection running over a page break and the previous chapter's last page above.
// With MORVANE_SCREENSHOT_DIR set, the frames are saved there as PNG files to be looked at.
#include "core/model/page_setup.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/edits/application/book_edits.h"
#include "features/editor/presentation/block_painter.h"
#include "page_editor_fixtures.h"
#include "support/test_registry.h"

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Builds the open chapter on generated prose. The ids in it are shared with the test below: the
// chapter is "ch2", the run marked "edit:e1" must keep the words quoted by the BookEdit added
// there, and the change marks and highlights address "p2" by id.
MorvaneDocument annotatedChapter()
{
    QList<MorvaneBlock> blocks = proseChapter(24).blocks();
    blocks.insert(0, MorvaneBlock::plain(QStringLiteral("label"), MorvaneBlockType::chapterLabel,
                         QStringLiteral("ГЛАВА ВТОРАЯ")));
    // The label inserted at index 0 has moved the generated blocks down by one, so this replaces
    // what was the generator's second block, not its third.
    blocks[2] = MorvaneBlock(QStringLiteral("p0"), MorvaneBlockType::paragraph,
        { MorvaneTextRun(QStringLiteral("Осенью в старом саду становилось ")),
            MorvaneTextRun(QStringLiteral("тихо"), { QStringLiteral("note:n1") }),
            MorvaneTextRun(QStringLiteral(", и только ветер шевелил последние листья на яблонях. ")),
            MorvaneTextRun(QStringLiteral("Она долго стояла у окна"), { QStringLiteral("edit:e1") }),
            MorvaneTextRun(QStringLiteral(", глядя, как над рекой поднимается туман. Никто в "
                                          "деревне уже не помнил, кто посадил ")),
            MorvaneTextRun(QStringLiteral("первую"), { QStringLiteral("bold") }),
            MorvaneTextRun(QStringLiteral(" яблоню.")) });
    blocks[3] = MorvaneBlock(QStringLiteral("p1"), MorvaneBlockType::blockquote,
        { MorvaneTextRun(QStringLiteral("Всё проходит, и это тоже пройдёт, — говорил отец, и мы "
                                        "верили ему, потому что ")),
            MorvaneTextRun(QStringLiteral("больше верить было некому"), { QStringLiteral("note:n1") }),
            MorvaneTextRun(QStringLiteral(".")) });
    blocks[4] = MorvaneBlock(QStringLiteral("p2"), MorvaneBlockType::paragraph,
        { MorvaneTextRun(QStringLiteral("Вечерами отец читал вслух, а мы слушали, забывая о "
                                        "холодном чае и о ")),
            MorvaneTextRun(QStringLiteral("зачёркнутом"), { QStringLiteral("strikethrough") }),
            MorvaneTextRun(QStringLiteral(" письме, которое так и не отправили.")) });
    return MorvaneDocument(QStringLiteral("ch2"), QStringLiteral("Сад"), blocks);
}

// Grabs the widget even when no folder is set, so an empty frame fails in ordinary runs too. The
// folder must already exist, since QImage::save does not create it. QVERIFY returns from this
// helper alone: the test is marked failed, but the caller goes on.
void save(QWidget &widget, const QString &name)
{
    const QImage image = widget.grab().toImage();
    QVERIFY(!image.isNull());
    const QString folder = qEnvironmentVariable("MORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// How many pixels of the image differ clearly from the page colour inside `area`.
int inkIn(const QImage &image, const QRect &area)
{
    int ink = 0;
    // QRect's bottom and right are the last pixels inside it, hence <=. An empty rectangle gives
    // 0. The area must lie within the image, so callers clip it first.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Dark pixels alone count as ink. A pale tint or a faint antialiased edge with a grey
            // value of 160 or more is ignored.
            if (qGray(image.pixel(x, y)) < 160)
                ++ink;
        }
    }
    return ink;
}

} // namespace

// The tests show a real editor, wait until its window is exposed, and then count pixels in a grab
// of the viewport at places the editor itself reports through rectOf or caretRect. A failure can
// therefore come from the painting or from the reported geometry.
class TestPageEditorLook : public QObject
{
    Q_OBJECT

private slots:
    void chapterReadsLikeABookPage_data()
    {
        // The mode travels as an int and is cast back to CanvasMode in the test. The row names
        // also end up in the screenshot file names.
        QTest::addColumn<int>("mode");
        QTest::newRow("classic") << int(CanvasMode::classic);
        QTest::newRow("continuous") << int(CanvasMode::continuous);
    }
    void chapterReadsLikeABookPage()
    {
        QFETCH(int, mode);
        QTemporaryDir folder;
        BookEdits edits { WorkspaceEditsStore(folder.path()) };
        edits.load();
        // Loading may finish later than the call, so the test waits for it before adding the edit.
        QTRY_VERIFY(edits.isLoaded());
        edits.add(BookEdit(QStringLiteral("e1"), QStringLiteral("ch2"), BookEditKind::replace,
            QStringLiteral("Она долго стояла у окна"), QStringLiteral("Она замерла у окна"),
            QStringLiteral("Короче"), UtcTime()));

        MorvaneEditorController controller(annotatedChapter());
        const PageGeometry geometry = PageSetup().geometry();
        VirtualizedDocumentEditorSettings settings = settingsFor(geometry);
        settings.appearance = DocumentAppearance()
                                  .withCanvasMode(CanvasMode(mode))
                                  .withPageTone(mode == int(CanvasMode::classic) ? PageTone::white
                                                                                  : PageTone::cream);
        // The settings hold a pointer to the edits, so `edits` has to be declared before the
        // editor and outlive it.
        settings.edits = &edits;
        settings.documentId = QStringLiteral("ch2");
        settings.chapterTitle = QStringLiteral("Сад");
        // The previous chapter is paged with the same appearance and geometry as the open one, so
        // settings.appearance must be set before this line.
        settings.chaptersBefore = { BookCanvasChapter { QStringLiteral("ch1"),
            QStringLiteral("Дорога"),
            planDocumentPages(proseChapter(30, QStringLiteral("ch1")), settings.appearance, geometry) } };
        settings.firstPageNumber = 5;
        VirtualizedDocumentEditor editor(&controller, settings);
        editor.resize(900, 1000);
        editor.setChangeMarks({
            { QStringLiteral("p2"), BlockChangeMark(QStringLiteral("{\"content\":[{\"text\":\"Вечерами отец читал вслух, а мы слушали, забывая о холодном чае и о письме.\"}]}"),
                WorkingChangeKind::modified, QStringLiteral("Вечерами отец читал вслух.")) },
            { QStringLiteral("p3"), BlockChangeMark(std::nullopt, WorkingChangeKind::added, std::nullopt,
                { RemovedBlockText { QStringLiteral("x"), QStringLiteral("Ушло") } }) },
        });
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        controller.setTransientHighlights({ DocumentTextHighlight(QStringLiteral("s1"),
            QStringLiteral("p2"), 18, 24, QStringLiteral("spelling")),
            DocumentTextHighlight(QStringLiteral("s2"), QStringLiteral("p2"), 64, 75,
                QStringLiteral("spelling")) });
        // pages() gives the block ids page by page. The chapter must fill at least two pages, or
        // at(1) below is out of range.
        const QStringList firstPage = editor.pages().first();
        const QString lastOnPage = firstPage.last();
        const QString firstOnNext = editor.pages().at(1).first();
        controller.updateSelection(MorvaneEditorSelection(lastOnPage, 20, firstOnNext, 30));
        QVERIFY(!editor.editProjections().isEmpty());

        // The boundary between the previous chapter and this one, then the page break.
        const int open = editor.canvasSlots().slotsBefore();
        // slotsBefore() counts the slots ahead of the open chapter, which is also the index of its
        // first page. Stopping 300 px short of that page keeps the end of the previous chapter in
        // view above it.
        editor.verticalScrollBar()->setValue(qRound(editor.canvasSlots().offsetOfSlot(open) - 300));
        save(editor, QStringLiteral("page-editor-") + QTest::currentDataTag() + QStringLiteral("-start"));
        // Grabbed after the scroll and from the viewport, because the rectangles from rectOf are
        // used below as pixel positions in this image.
        const QImage start = editor.viewport()->grab().toImage();
        const QRectF sheet = *editor.rectOf(QStringLiteral("virtual-page-%1").arg(open));
        // Text is drawn inside the margins of the sheet, and the margins stay clear but for the
        // change bars close to the text.
        const QRect text = sheet.adjusted(geometry.marginLeft(), geometry.marginTop(),
                                    -geometry.marginRight(), 0).toRect().intersected(start.rect());
        QVERIFY(inkIn(start, text) > 500);
        // The strip starts 4 px inside the sheet and ends 24 px before the text, which leaves out
        // the change bars. Its height stops 4 px above the image's end: with the sheet at 300 in
        // an image 1000 px high, min(500, 692) gives 500.
        const QRect leftMargin = QRectF(sheet.left() + 4, sheet.top() + 4, geometry.marginLeft() - 28,
            std::min(500.0, start.height() - sheet.top() - 8)).toRect();
        QCOMPARE(inkIn(start, leftMargin), 0);

        editor.verticalScrollBar()->setValue(qRound(editor.canvasSlots().offsetOfSlot(open) + 500));
        save(editor, QStringLiteral("page-editor-") + QTest::currentDataTag() + QStringLiteral("-break"));
    }

    // A selection that leaves a paragraph at its very end takes the paragraph's line break: a
    // space-wide tail shows it after the last letter, whichever way the selection was made, and
    // an empty paragraph inside a selection shows it at its start.
    void theLineBreakOfASelectionShowsAtTheParagraphsEnd_data()
    {
        // "middle" is the text of paragraph b, "keys" picks how the selection is made, and
        // "shownIn" names the paragraph where the tail is expected.
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shownIn");
        QTest::newRow("Shift+Right from the end") << QStringLiteral("Второй абзац.")
                                                  << QStringLiteral("right") << QStringLiteral("a");
        QTest::newRow("Shift+Left to the end") << QStringLiteral("Второй абзац.")
                                               << QStringLiteral("left") << QStringLiteral("a");
        QTest::newRow("over an empty paragraph") << QString() << QStringLiteral("across")
                                                 << QStringLiteral("b");
    }
    void theLineBreakOfASelectionShowsAtTheParagraphsEnd()
    {
        QFETCH(QString, middle);
        QFETCH(QString, keys);
        QFETCH(QString, shownIn);
        const QString first = QStringLiteral("Осенью в саду было тихо.");
        MorvaneEditorController controller(MorvaneDocument(QStringLiteral("ch"),
            QStringLiteral("Сад"),
            { MorvaneBlock::plain(QStringLiteral("a"), MorvaneBlockType::paragraph, first),
                MorvaneBlock::plain(QStringLiteral("b"), MorvaneBlockType::paragraph, middle),
                MorvaneBlock::plain(QStringLiteral("c"), MorvaneBlockType::paragraph,
                    QStringLiteral("Третий абзац.")) }));
        VirtualizedDocumentEditor editor(
            &controller, settingsFor(PageGeometry(600, 1200, 50, 60, 50, 60, 28)));
        editor.resize(700, 900);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // sendEvent delivers the key synchronously, so the selection can be read as soon as this
        // returns.
        const auto press = [&](Qt::Key key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::ShiftModifier);
            QCoreApplication::sendEvent(&editor, &event);
        };
        // The caret is off, so that frames differ only by the selection.
        if (keys == QStringLiteral("right")) {
            // From offset 24, after the last letter of a, one step to the right reaches the start
            // of b, so the selection holds the line break and no letters.
            controller.updateSelection(
                MorvaneEditorSelection::caret(QStringLiteral("a"), int(first.size())));
            press(Qt::Key_Right);
        } else if (keys == QStringLiteral("left")) {
            // The same range made backwards: its moving end lands at the end of a.
            controller.updateSelection(MorvaneEditorSelection::caret(QStringLiteral("b"), 0));
            press(Qt::Key_Left);
        } else {
            // Both ends lie outside b, so the empty paragraph is wholly inside the selection.
            controller.updateSelection(MorvaneEditorSelection(
                QStringLiteral("a"), int(first.size()), QStringLiteral("c"), 3));
        }
        // Catches a key press that was ignored, which would leave a collapsed selection and
        // nothing to measure.
        QVERIFY(controller.selection() && !controller.selection()->isCollapsed());
        editor.clearFocus();
        // After Shift+Left the caret would stand just where the tail begins, so the grab waits
        // until it is gone.
        QTRY_VERIFY(!editor.isCaretShown());
        const QImage selected = editor.viewport()->grab().toImage();
        save(editor, QStringLiteral("selection-tail-") + QTest::currentDataTag());

        const int end = shownIn == QStringLiteral("a") ? int(first.size()) : 0;
        const QRectF after = *editor.caretRect({ shownIn, end });
        const double space = BlockPainter::spaceWidth(*editor.layouts().cached(shownIn));
        // Counts bluish pixels. Black, white and grey have equal channels and never pass the test.
        // The first and last pixel rows are skipped, and partly covered columns at the left are
        // rounded away.
        const auto tinted = [&](const QRectF &area) {
            int count = 0;
            for (int y = int(area.top()) + 1; y < int(area.bottom()) - 1; ++y) {
                for (int x = int(std::ceil(area.left())); x < int(area.right()); ++x) {
                    const QRgb pixel = selected.pixel(x, y);
                    count += qBlue(pixel) > qRed(pixel) + 40 ? 1 : 0;
                }
            }
            return count;
        };
        const QRectF tail(after.left(), after.top(), space, after.height());
        // Nearly the whole tail must be tinted. For a space of 6 px and a height of 30 the minimum
        // is 5 * 27 = 135, while the loops visit about 5 * 28 = 140 pixels; the spare row allows
        // for rounding.
        QVERIFY2(tinted(tail) >= int(space - 1) * int(after.height() - 3),
            qPrintable(QString::number(tinted(tail))));
        // Only the line break: nothing before it in the paragraph, nothing past the tail.
        QCOMPARE(tinted(QRectF(after.left() - 40, after.top(), 38, after.height())), 0);
        // Both strips keep 2 px away from the tail, so that its soft edges do not count.
        QCOMPARE(tinted(QRectF(after.left() + space + 2, after.top(), 40, after.height())), 0);
    }

    // A chapter that cannot be read shows on its page why, in place of text: its sheet is not
    // the blank page of a chapter still being read.
    void anUnreadableChapterSaysSoOnItsPage()
    {
        MorvaneEditorController controller(proseChapter(2));
        VirtualizedDocumentEditorSettings settings = settingsFor(PageSetup().geometry());
        settings.chaptersAfter = { BookCanvasChapter { QStringLiteral("ch2"),
            QStringLiteral("Дорога"), { {} }, QStringLiteral("её текст повреждён.") } };
        VirtualizedDocumentEditor editor(&controller, settings);
        editor.resize(900, 1000);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // No chapters come before, so the open one takes slots 0 to n - 1 and slot n is the
        // unreadable chapter's page. scrollToPage counts from one, hence slot + 1 below.
        const int slot = editor.canvasSlots().openPageCount();
        const QString page = QStringLiteral("preview-page-%1").arg(slot);
        editor.scrollToPage(slot + 1);
        QTRY_VERIFY(editor.rectOf(page) && editor.rectOf(page)->top() < 200);
        // Cut to the visible part, so that inkIn stays inside the grabbed image.
        const QRect sheet = editor.rectOf(page)->toRect() & editor.viewport()->rect();
        save(editor, QStringLiteral("unreadable-chapter"));
        QVERIFY(inkIn(editor.viewport()->grab().toImage(), sheet.adjusted(4, 4, -4, -4)) > 200);

        // With the reason cleared, the same page must turn blank, which proves that the ink
        // counted above was the message. `sheet` is reused, so the scroll position must not change
        // here.
        settings.chaptersAfter.first().unreadableReason.clear();
        editor.setSettings(settings);
        QTRY_COMPARE(inkIn(editor.viewport()->grab().toImage(), sheet.adjusted(4, 4, -4, -40)), 0);
    }
};

// A Q_OBJECT class defined in a .cpp file needs the .moc include below, named after this file;
// renaming the file means changing it too.
MORVANE_TEST(TestPageEditorLook)
#include "tst_page_editor_look.moc"
