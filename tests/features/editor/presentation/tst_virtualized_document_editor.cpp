#include "core/model/morvane_block_keys.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/block_layout.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/editor/presentation/document_scrollbar.h"
#include "features/editor/presentation/page_chrome.h"
#include "features/text_analysis/domain/text_diagnostic.h"
#include "page_editor_fixtures.h"
#include "support/test_registry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

using Pages = QList<QStringList>;

Pages idsOf(const QList<QList<MorvaneBlock>> &pages)
{
    Pages result;
    for (const QList<MorvaneBlock> &page : pages) {
        QStringList ids;
        for (const MorvaneBlock &block : page)
            ids.append(block.id());
        result.append(ids);
    }
    return result;
}

BookCanvasChapter neighbour(const QString &id, int paragraphs)
{
    const MorvaneDocument document = proseChapter(paragraphs, id);
    return BookCanvasChapter { id, QStringLiteral("Глава ") + id,
        planDocumentPages(document, DocumentAppearance(), smallPage()) };
}

// An editor shown at 700 × 600 with its first plan reported.
struct ShownEditor
{
    explicit ShownEditor(const MorvaneDocument &document,
        VirtualizedDocumentEditorSettings settings = settingsFor())
        : controller(document)
        , editor(&controller, std::move(settings))
        , pagesSpy(&editor, &VirtualizedDocumentEditor::pagesChanged)
    {
        editor.resize(700, 600);
        editor.show();
        QTRY_COMPARE(pagesSpy.size(), 1);
        pagesSpy.clear();
    }
    QScrollBar *scroll() { return editor.verticalScrollBar(); }

    MorvaneEditorController controller;
    VirtualizedDocumentEditor editor;
    QSignalSpy pagesSpy;
};

// The areas the viewport is asked to draw, as its paint events bring them.
class PaintedAreas : public QObject
{
public:
    explicit PaintedAreas(QWidget *viewport) { viewport->installEventFilter(this); }
    QRegion region;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

// What the window shows now, as drawn piece by piece, beside the whole editor drawn afresh. Asked
// until it holds: a paint still due (a caret's blink on a busy machine) may not have reached the
// window yet, while an area a change forgot to draw never does.
bool showsWhatAFreshPaintShows(VirtualizedDocumentEditor &editor)
{
    const QImage onScreen = editor.screen()->grabWindow(editor.winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
    const QImage fresh = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return !onScreen.isNull() && onScreen == fresh;
}


QString describe(const QRegion &region)
{
    QStringList rects;
    for (const QRect &r : region)
        rects.append(QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    return rects.join(QStringLiteral("; "));
}

// A paragraph of a sheet in the middle of the view and an offset in one of its inner lines, at the
// end of its first word, where a letter keeps every break of the paragraph: the author's ordinary
// keystroke.
struct MidPageSpot
{
    QString blockId;
    int offset = 0;
    int page = 0;
};

std::optional<MidPageSpot> midPageSpot(ShownEditor &shown)
{
    const VirtualizedDocumentEditor &editor = shown.editor;
    for (int page = 1; page < editor.pages().size(); ++page) {
        for (const QString &id : editor.pages().at(page)) {
            const auto layout = editor.layouts().cached(id);
            if (!layout || layout->lineCount() < 4)
                continue;
            const QString text = layout->block().text();
            for (int line = 1; line + 1 < layout->lineCount(); ++line) {
                // At the end of the line's first word: Enter there leaves the lines above as
                // they were (the word did not fit on them whole).
                const int at = int(text.indexOf(u' ', layout->lineStart(line)));
                if (at < 0)
                    continue;
                const auto typed = BlockLayout::build(
                    MorvaneBlock::plain(id, layout->block().type(), text.left(at) + u'я' + text.mid(at)),
                    editor.layouts().typography(), editor.layouts().width());
                bool keeps = typed->lineCount() == layout->lineCount();
                for (int i = 1; keeps && i < layout->lineCount(); ++i) {
                    keeps = typed->lineStart(i) == layout->lineStart(i) + (i > line ? 1 : 0);
                }
                if (keeps)
                    return MidPageSpot { id, at, page };
            }
        }
    }
    return std::nullopt;
}

// A place on `line` of a paragraph of many lines wholly on one sheet (the last line for -1, any
// for -2), at the line's start or at the end of one of its words, where a letter typed keeps
// every break of the paragraph (`keepsBreaks`), or moves the breaks of lines below it while the
// paragraph keeps its count of lines.
std::optional<MidPageSpot> spotOnLine(ShownEditor &shown, int line, bool keepsBreaks, bool atStart)
{
    const VirtualizedDocumentEditor &editor = shown.editor;
    const double contentHeight = editor.canvasGeometry().contentHeight();
    for (int page = 1; page < editor.pages().size(); ++page) {
        for (const QString &id : editor.pages().at(page)) {
            const auto layout = editor.layouts().cached(id);
            if (!layout || layout->lineCount() < 5 || layout->fragments(contentHeight).size() != 1)
                continue;
            const QString text = layout->block().text();
            const int from = line == -1 ? layout->lineCount() - 1 : line == -2 ? 0 : line;
            const int to = line == -2 ? layout->lineCount() - 1 : from;
            for (int at = from; at <= to; ++at) {
                const int start = layout->lineStart(at);
                const int end = start + layout->lineLength(at);
                QList<int> offsets { start };
                for (int offset = int(text.indexOf(u' ', start));
                     !atStart && offset >= 0 && offset < end;
                     offset = int(text.indexOf(u' ', offset + 1)))
                    offsets.append(offset);
                for (const int offset : offsets) {
                    const auto typed
                        = BlockLayout::build(MorvaneBlock::plain(id, layout->block().type(),
                                                 text.left(offset) + u'я' + text.mid(offset)),
                            editor.layouts().typography(), editor.layouts().width());
                    if (typed->lineCount() != layout->lineCount())
                        continue;
                    bool keeps = true;
                    for (int i = 1; keeps && i < layout->lineCount(); ++i)
                        keeps = typed->lineStart(i) == layout->lineStart(i) + (i > at ? 1 : 0);
                    if (keeps == keepsBreaks)
                        return MidPageSpot { id, offset, page };
                }
            }
        }
    }
    return std::nullopt;
}

qint64 pixelsOf(const QRegion &region)
{
    qint64 pixels = 0;
    for (const QRect &rect : region)
        pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

// The text areas of the open chapter's sheets on screen, from `first` on (0-based pages): where
// text moved by a change may be drawn again, never their edges, shadows or the canvas around.
QRegion paperFrom(const VirtualizedDocumentEditor &editor, int first)
{
    QRegion paper;
    for (int page = first; page < editor.pages().size(); ++page) {
        const auto sheet = editor.rectOf(QStringLiteral("virtual-page-%1").arg(page));
        if (sheet)
            paper += sheet->toAlignedRect().adjusted(2, 2, -2, -2);
    }
    return paper;
}

// A paragraph "long" of prose that takes `pages` pages of the small page, its last page holding
// a single line: the one line that is the easiest to lose.
MorvaneBlock paragraphOverPages(int pages)
{
    const ManuscriptTypography typography = DocumentAppearance().typography();
    const PageGeometry canvas = geometryForCanvas(smallPage(), DocumentAppearance());
    const QStringList words = prose(40 * pages, pages).split(u' ');
    int lines = 0;
    for (qsizetype count = 1; count <= words.size(); ++count) {
        const MorvaneBlock block = MorvaneBlock::plain(QStringLiteral("long"),
            MorvaneBlockType::paragraph, QStringList(words.mid(0, count)).join(u' '));
        const auto layout = BlockLayout::build(block, typography, canvas.contentWidth());
        const int perPage = int(canvas.contentHeight() / layout->lineHeight());
        lines = layout->lineCount();
        if (lines == perPage * (pages - 1) + 1)
            return block;
    }
    qFatal("no paragraph of %d pages in the prose (%d lines)", pages, lines);
}

// The heights the open chapter's sheets give a block, each sheet scrolled to in turn.
double heightShownOf(ShownEditor &shown, const QString &blockId)
{
    const QString key = QStringLiteral("virtual-block-") + blockId;
    const CanvasSlots &canvas = shown.editor.canvasSlots();
    double height = 0;
    for (int slot = canvas.slotsBefore(); slot < canvas.slotsBefore() + canvas.openPageCount();
         ++slot) {
        shown.scroll()->setValue(qRound(canvas.offsetOfSlot(slot)));
        const auto sheet = shown.editor.rectOf(QStringLiteral("virtual-page-%1").arg(slot));
        if (!sheet)
            continue;
        for (const VirtualizedDocumentEditor::KeyedRect &element : shown.editor.paintedElements()) {
            if (element.key == key && sheet->contains(element.rect))
                height += element.rect.height() / shown.editor.scale();
        }
    }
    return height;
}
} // namespace

class TestVirtualizedDocumentEditor : public QObject
{
    Q_OBJECT

private slots:
    void emptyChapterReportsOnePage()
    {
        MorvaneEditorController controller(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Пусто"), {}));
        VirtualizedDocumentEditor editor(&controller, settingsFor());
        QSignalSpy count(&editor, &VirtualizedDocumentEditor::pagesChanged);
        QSignalSpy structure(&editor, &VirtualizedDocumentEditor::pageStructureChanged);
        // Reported after the frame, not while the editor is being made.
        QCOMPARE(count.size(), 0);
        QTRY_COMPARE(count.size(), 1);
        QCOMPARE(count.first().first().toInt(), 1);
        QCOMPARE(structure.first().first().value<Pages>(), Pages { QStringList() });
    }

    // Behind a cover, a long chapter is laid out a few blocks a turn of the window and planned
    // once all of them are: its first layout never holds the window for the whole chapter.
    void aLongChapterIsFirstLaidOutOverManyTurns()
    {
        const MorvaneDocument document = proseChapter(1500);
        MorvaneEditorController controller(document);
        VirtualizedDocumentEditor editor(&controller, settingsFor(), nullptr,
            VirtualizedDocumentEditor::FirstPlan::afterFirstFrame);
        QSignalSpy pages(&editor, &VirtualizedDocumentEditor::pagesChanged);
        qsizetype most = 0;
        qsizetype last = 0;
        int turns = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            ++turns;
            most = std::max(most, editor.layouts().size() - last);
            last = editor.layouts().size();
        });
        turn.start();
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, 60000);
        most = std::max(most, editor.layouts().size() - last);
        QVERIFY2(most < document.blocks().size() / 2,
            qPrintable(
                QStringLiteral("%1 of %2 in one turn").arg(most).arg(document.blocks().size())));
        QCOMPARE(
            editor.pages(), idsOf(planDocumentPages(document, DocumentAppearance(), smallPage())));
    }

    // A chapter of one paragraph of thousands of words: behind the cover its first layout is made
    // a few lines a turn of the window, not in one turn, and plans the pages the whole layout does.
    void aHugeParagraphIsFirstLaidOutOverSeveralTurns()
    {
        const MorvaneDocument document(QStringLiteral("ch"), QStringLiteral("Сад"),
            { MorvaneBlock::plain(
                QStringLiteral("p"), MorvaneBlockType::paragraph, prose(1500, 0)) });
        MorvaneEditorController controller(document);
        VirtualizedDocumentEditor editor(&controller, settingsFor(), nullptr,
            VirtualizedDocumentEditor::FirstPlan::afterFirstFrame);
        QSignalSpy pages(&editor, &VirtualizedDocumentEditor::pagesChanged);
        int between = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (editor.layouts().midLayout())
                ++between;
        });
        turn.start();
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, 60000);
        QVERIFY2(between >= 2, qPrintable(QString::number(between)));
        QCOMPARE(
            editor.pages(), idsOf(planDocumentPages(document, DocumentAppearance(), smallPage())));
    }

    // Under the cover of an opening book the sheets' shadow is made on a worker, for the sheet's
    // size, scale and ratio: the first frame that shows the sheets inks none.
    void behindACoverTheShadowIsMadeBeforeTheFirstFrame()
    {
        // A page of its own size: no sheet painted before in this process has its shadow.
        const PageGeometry page(517, 533, 50, 100, 50, 100, PageGeometry::kPageGap);
        MorvaneEditorController controller(proseChapter(10));
        QWidget window;
        window.resize(900, 700);
        auto *editor = new VirtualizedDocumentEditor(&controller, settingsFor(page), &window,
            VirtualizedDocumentEditor::FirstPlan::afterFirstFrame);
        editor->setGeometry(window.rect());
        auto *cover = new QWidget(&window);
        cover->setAutoFillBackground(true);
        cover->setGeometry(window.rect());
        cover->raise();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSizeF sheet(page.width(), page.height());
        QTRY_VERIFY(
            PageChrome::sheetShadowKept(sheet, editor->scale(), window.devicePixelRatioF()));
        const int inked = PageChrome::sheetShadowsInkedWhilePainting();
        cover->hide();
        const QImage frame = window.grab().toImage();
        QVERIFY(!frame.isNull());
        QCOMPARE(PageChrome::sheetShadowsInkedWhilePainting(), inked);
    }

    void pagesAgreeWithThePlanOfTheWholeChapter()
    {
        const MorvaneDocument document = proseChapter(30);
        ShownEditor shown(document);
        QCOMPARE(shown.editor.pages(), idsOf(planDocumentPages(document, DocumentAppearance(), smallPage())));
        QVERIFY(shown.editor.pages().size() > 4);
    }

    void keystrokeLaysOutOnlyItsBlock()
    {
        ShownEditor shown(proseChapter(30));
        const qint64 builds = shown.editor.layouts().builds();
        QSignalSpy structure(&shown.editor, &VirtualizedDocumentEditor::pageStructureChanged);
        const QString text = shown.controller.blockAt(3).text();
        shown.controller.replaceText(QStringLiteral("p2"), text, 0, 0); // p2 is block 3
        const QString typed = shown.controller.blockAt(3).text() + u'я';
        shown.controller.replaceText(QStringLiteral("p2"), typed, int(typed.size()), int(typed.size()));
        QCOMPARE(shown.editor.layouts().builds(), builds + 1);
        // One letter at the end of a paragraph moves no page break: nothing is reported.
        QTest::qWait(20);
        QCOMPARE(shown.pagesSpy.size(), 0);
        QCOMPARE(structure.size(), 0);
    }

    // A letter or a Backspace in a long paragraph lays out the lines it can have changed, not the
    // paragraph: the paragraph's layout before the key lends the others.
    void keystrokeInALongParagraphLaysOutOnlyItsLines_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << int(Qt::Key_A) << QStringLiteral("я");
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << QString();
    }
    void keystrokeInALongParagraphLaysOutOnlyItsLines()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        const MorvaneBlock paragraph = MorvaneBlock::plain(
            QStringLiteral("long"), MorvaneBlockType::paragraph, prose(14, 5));
        ShownEditor shown(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"),
            { MorvaneBlock::plain(QStringLiteral("p0"), MorvaneBlockType::paragraph, prose(1)),
                paragraph }));
        const auto before = shown.editor.layouts().cached(QStringLiteral("long"));
        QVERIFY(before && before->lineCount() >= 10);
        const int line = before->lineCount() / 2;
        const int at = before->lineStart(line) + before->lineLength(line) / 2;
        shown.controller.selectTextRange(QStringLiteral("long"), at, at);
        shown.editor.setFocus();
        const qint64 lines = shown.editor.layouts().linesLaidOut();
        QTest::sendKeyEvent(QTest::Press, &shown.editor, Qt::Key(key), text, Qt::NoModifier);
        QVERIFY(!shown.controller.blockAt(1).isSameAs(paragraph));
        const auto after = shown.editor.layouts().cached(QStringLiteral("long"));
        QVERIFY(after && after->block().isSameAs(shown.controller.blockAt(1)));
        QVERIFY2(shown.editor.layouts().linesLaidOut() - lines <= 3,
            qPrintable(QString::number(shown.editor.layouts().linesLaidOut() - lines)));
    }

    // Enter in a long paragraph leaves the text after the caret in a block that takes its lines
    // from the paragraph's layout as it was, and the Backspace joining the two again takes them
    // from that block's: neither lays the long text out whole.
    void enterAndTheJoiningBackspaceInALongParagraphLayOutOnlyTheirLines()
    {
        const MorvaneBlock paragraph = MorvaneBlock::plain(
            QStringLiteral("long"), MorvaneBlockType::paragraph, prose(14, 5));
        ShownEditor shown(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"),
            { MorvaneBlock::plain(QStringLiteral("p0"), MorvaneBlockType::paragraph, prose(1)),
                paragraph }));
        const auto before = shown.editor.layouts().cached(QStringLiteral("long"));
        QVERIFY(before && before->lineCount() >= 10);
        const int at = before->lineStart(1);
        shown.controller.selectTextRange(QStringLiteral("long"), at, at);
        shown.editor.setFocus();
        qint64 lines = shown.editor.layouts().linesLaidOut();
        QTest::sendKeyEvent(QTest::Press, &shown.editor, Qt::Key_Return, QString(), Qt::NoModifier);
        QCOMPARE(shown.controller.blockCount(), 3);
        const MorvaneBlock &rest = shown.controller.blockAt(2);
        QCOMPARE(rest.text(), paragraph.text().mid(at));
        const auto split = shown.editor.layouts().cached(rest.id());
        QVERIFY(split && split->block().isSameAs(rest));
        QVERIFY2(shown.editor.layouts().linesLaidOut() - lines <= 4,
            qPrintable(QString::number(shown.editor.layouts().linesLaidOut() - lines)));
        lines = shown.editor.layouts().linesLaidOut();
        QTest::sendKeyEvent(
            QTest::Press, &shown.editor, Qt::Key_Backspace, QString(), Qt::NoModifier);
        QCOMPARE(shown.controller.blockCount(), 2);
        QCOMPARE(shown.controller.blockAt(1).text(), paragraph.text());
        const auto joined = shown.editor.layouts().cached(QStringLiteral("long"));
        QVERIFY(joined && joined->block().isSameAs(shown.controller.blockAt(1)));
        QCOMPARE(joined->lineCount(), before->lineCount());
        QVERIFY2(shown.editor.layouts().linesLaidOut() - lines <= 4,
            qPrintable(QString::number(shown.editor.layouts().linesLaidOut() - lines)));
    }

    // A paragraph of many pages between two short ones, on pages shorter and taller than the view.
    // A tab in its last sentence, whose width Qt keeps from the line it first measured it on,
    // has every edit lay it out whole: Enter near its start lays out all the text after the
    // caret, which lines lent from the paragraph's layout would otherwise give at once.
    static MorvaneBlock longParagraph()
    {
        return MorvaneBlock::plain(QStringLiteral("long"), MorvaneBlockType::paragraph,
            prose(200, 5) + QStringLiteral("\tКонец."));
    }
    // A paragraph of one short word over and over: a letter that sends the first line's last
    // word down sends a word down from every line below, and the breaks never come back in step.
    static MorvaneBlock rippling()
    {
        return MorvaneBlock::plain(QStringLiteral("long"), MorvaneBlockType::paragraph,
            QStringLiteral("сад ").repeated(4000).trimmed());
    }
    static MorvaneDocument betweenTwoShortOnes(const MorvaneBlock &paragraph)
    {
        return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"),
            { MorvaneBlock::plain(QStringLiteral("p0"), MorvaneBlockType::paragraph, prose(1)),
                paragraph,
                MorvaneBlock::plain(QStringLiteral("p2"), MorvaneBlockType::paragraph, prose(2)) });
    }

private:
    // The long paragraph between two short ones, shown on pages of the given height.
    struct LongParagraphShown
    {
        explicit LongParagraphShown(int pageHeight, MorvaneBlock laidOut = longParagraph())
            : paragraph(std::move(laidOut))
            , page(500, pageHeight, 50, 100, 50, 100, PageGeometry::kPageGap)
            , shown(betweenTwoShortOnes(paragraph), settingsFor(page))
        { }
        const MorvaneBlock paragraph;
        const PageGeometry page;
        ShownEditor shown;
    };

private slots:
    static void pagesShorterAndTallerThanTheView()
    {
        QTest::addColumn<int>("pageHeight");
        QTest::newRow("pages shorter than the view") << 500;
        QTest::newRow("pages taller than the view") << 1400;
    }

    // Enter near the start of a paragraph of many pages lays out at once the lines of the text
    // after the caret that the screen can show, and the rest a few lines a turn after the frame:
    // the frame shows what it shows once the rest is laid out, the scroll bar keeps its length,
    // and the pages are told once, as the chapter planned afresh has them. A key pressed before
    // the rest is laid out reads the whole paragraph: Down goes down its lines past those shown.
    void enterNearALongParagraphsStartLaysOutTheRestAfterTheFrame_data()
    {
        // Pages taller than the view: the block planned with the lines laid out for the frame
        // starts where the whole block does, on a page of its own.
        pagesShorterAndTallerThanTheView();
    }
    void enterNearALongParagraphsStartLaysOutTheRestAfterTheFrame()
    {
        QFETCH(int, pageHeight);
        LongParagraphShown fixture(pageHeight);
        auto &[paragraph, page, shown] = fixture;
        const int at = int(paragraph.text().indexOf(u' ', 30)) + 1;
        const auto enter = [&] {
            shown.controller.selectTextRange(QStringLiteral("long"), at, at);
            QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
            shown.pagesSpy.clear();
            QTest::sendKeyEvent(
                QTest::Press, &shown.editor, Qt::Key_Return, QString(), Qt::NoModifier);
            QCOMPARE(shown.controller.blockCount(), 4);
            // The caret went down with the rest, to a page of its own where the page is taller
            // than the view: the view follows it.
            const QRect caretAt
                = static_cast<QWidget &>(shown.editor).inputMethodQuery(Qt::ImCursorRectangle).toRect();
            QVERIFY2(shown.editor.viewport()->rect().contains(caretAt),
                qPrintable(QStringLiteral("caret at %1, %2").arg(caretAt.top()).arg(caretAt.bottom())));
        };
        enter();
        const MorvaneBlock rest = shown.controller.blockAt(2);
        const auto whole
            = BlockLayout::build(rest, shown.editor.layouts().typography(), shown.editor.layouts().width());
        const auto first = shown.editor.layouts().cached(rest.id());
        QVERIFY(shown.editor.layingOut());
        QVERIFY2(first->lineCount() < whole->lineCount() / 4,
            qPrintable(QStringLiteral("%1 of %2").arg(first->lineCount()).arg(whole->lineCount())));
        const int scrollLength = shown.scroll()->maximum();
        QCOMPARE(shown.pagesSpy.size(), 0);
        const QImage frame = shown.editor.grab().toImage();
        QTRY_VERIFY(!shown.editor.layingOut());
        QCOMPARE(shown.editor.layouts().cached(rest.id())->lineCount(), whole->lineCount());
        QTRY_COMPARE(shown.pagesSpy.size(), 1);
        QCOMPARE(shown.scroll()->maximum(), scrollLength);
        QCOMPARE(shown.editor.grab().toImage(), frame);
        ShownEditor afresh(MorvaneDocument(
            QStringLiteral("ch"), QStringLiteral("Глава"), shown.controller.blocks()), settingsFor(page));
        QCOMPARE(shown.editor.pages(), afresh.editor.pages());
        QCOMPARE(shown.pagesSpy.constFirst().constFirst().toInt(), int(afresh.editor.pages().size()));

        // Joined again, then Enter and Down at once, line after line.
        QTest::sendKeyEvent(
            QTest::Press, &shown.editor, Qt::Key_Backspace, QString(), Qt::NoModifier);
        QTRY_VERIFY(!shown.editor.layingOut());
        enter();
        QVERIFY(shown.editor.layingOut());
        const QString cutOff = shown.controller.blockAt(2).id();
        const int lines = shown.editor.layouts().cached(cutOff)->lineCount() + 3;
        QVERIFY(lines < whole->lineCount());
        for (int line = 0; line < lines; ++line)
            QTest::sendKeyEvent(QTest::Press, &shown.editor, Qt::Key_Down, QString(), Qt::NoModifier);
        const auto selection = shown.controller.selection();
        QCOMPARE(selection->extentBlockId(), cutOff);
        QCOMPARE(whole->lineOf(selection->extentOffset()), lines);
        QTRY_VERIFY(!shown.editor.layingOut());
        // Joined at once, before the rest is laid out: the paragraph as it was.
        shown.controller.selectTextRange(cutOff, 0, 0);
        QTest::sendKeyEvent(
            QTest::Press, &shown.editor, Qt::Key_Backspace, QString(), Qt::NoModifier);
        QCOMPARE(shown.controller.blockAt(1).text(), paragraph.text());
        QTRY_VERIFY(!shown.editor.layingOut());
        enter();
        QVERIFY(shown.editor.layingOut());
        QTest::sendKeyEvent(
            QTest::Press, &shown.editor, Qt::Key_Backspace, QString(), Qt::NoModifier);
        QCOMPARE(shown.controller.blockCount(), 3);
        QCOMPARE(shown.controller.blockAt(1).text(), paragraph.text());
        QCOMPARE(shown.controller.selection()->extentOffset(), at);
        QTRY_VERIFY(!shown.editor.layingOut());
        ShownEditor again(MorvaneDocument(
            QStringLiteral("ch"), QStringLiteral("Глава"), shown.controller.blocks()), settingsFor(page));
        QCOMPARE(shown.editor.pages(), again.editor.pages());
    }

    // A letter near the start of a paragraph of many pages of prose repeating its sentences moves
    // every break below it, and so does the Backspace erasing it: the frame lays out the lines
    // the screen can show and the rest is laid out a few lines a turn after it. The frame shows
    // what it shows once the rest is laid out, and the pages come out as the chapter planned
    // afresh has them.
    void aKeyWhoseBreaksMoveToALongParagraphsEndLaysOutTheRestAfterTheFrame_data()
    {
        pagesShorterAndTallerThanTheView();
    }
    void aKeyWhoseBreaksMoveToALongParagraphsEndLaysOutTheRestAfterTheFrame()
    {
        QFETCH(int, pageHeight);
        LongParagraphShown fixture(pageHeight, rippling());
        auto &[paragraph, page, shown] = fixture;
        shown.editor.setFocus();
        shown.controller.selectTextRange(QStringLiteral("long"), 30, 30);
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        for (const Qt::Key key : { Qt::Key(0x42F), Qt::Key_Backspace }) {
            shown.pagesSpy.clear();
            QTest::sendKeyEvent(QTest::Press, &shown.editor, key,
                key == Qt::Key_Backspace ? QString() : QStringLiteral("я"), Qt::NoModifier);
            const MorvaneBlock edited = shown.controller.blockAt(1);
            const auto whole = BlockLayout::build(
                edited, shown.editor.layouts().typography(), shown.editor.layouts().width());
            QVERIFY(shown.editor.layingOut());
            const auto first = shown.editor.layouts().cached(edited.id());
            QVERIFY2(first->lineCount() < whole->lineCount() / 4,
                qPrintable(QStringLiteral("%1 of %2").arg(first->lineCount()).arg(whole->lineCount())));
            QCOMPARE(shown.pagesSpy.size(), 0);
            const QImage frame = shown.editor.grab().toImage();
            QTRY_VERIFY(!shown.editor.layingOut());
            const auto made = shown.editor.layouts().cached(edited.id());
            QCOMPARE(made->lineCount(), whole->lineCount());
            for (int line = 0; line < whole->lineCount(); ++line) {
                QCOMPARE(made->lineStart(line), whole->lineStart(line));
                QCOMPARE(made->naturalWidth(line), whole->naturalWidth(line));
            }
            QTRY_COMPARE(shown.pagesSpy.size(), 1);
            QCOMPARE(shown.editor.grab().toImage(), frame);
            QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
            ShownEditor afresh(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"),
                                   shown.controller.blocks()),
                settingsFor(page));
            QCOMPARE(shown.editor.pages(), afresh.editor.pages());
            QCOMPARE(shown.pagesSpy.constFirst().constFirst().toInt(),
                int(afresh.editor.pages().size()));
        }
        QCOMPARE(shown.controller.blockAt(1).text(), paragraph.text());
    }

    // Enter and the joining Backspace pressed in turn as the window system brings them, a press
    // and a release each with the event loop turning between: some keys come while the rest of
    // the block is still being laid out, some after. Every key acts where the caret is shown,
    // and the paragraph comes back whole, laid out as it was.
    void enterAndBackspacePairsGiveTheLongParagraphBack_data()
    {
        pagesShorterAndTallerThanTheView();
    }
    void enterAndBackspacePairsGiveTheLongParagraphBack()
    {
        QFETCH(int, pageHeight);
        LongParagraphShown fixture(pageHeight);
        auto &[paragraph, page, shown] = fixture;
        shown.editor.setFocus();
        const int at = int(paragraph.text().indexOf(u' ', 30)) + 1;
        shown.controller.selectTextRange(QStringLiteral("long"), at, at);
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        const QImage before = shown.editor.viewport()->grab().toImage();
        const auto caretShown = [&] {
            const QRect caretAt
                = static_cast<QWidget &>(shown.editor).inputMethodQuery(Qt::ImCursorRectangle).toRect();
            return shown.editor.viewport()->rect().contains(caretAt);
        };
        int pending = 0;
        for (int pair = 0; pair < 15; ++pair) {
            for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Backspace }) {
                QTest::sendKeyEvent(QTest::Press, &shown.editor, key, QString(), Qt::NoModifier);
                pending += shown.editor.layingOut() ? 1 : 0;
                // A turn of the loop before the release, then a third of the keys come at once,
                // a third after a turn and a third once the block is laid out whole.
                QCoreApplication::processEvents();
                QTest::sendKeyEvent(QTest::Release, &shown.editor, key, QString(), Qt::NoModifier);
                if (pair % 3 == 1)
                    QCoreApplication::processEvents();
                else if (pair % 3 == 2)
                    QTRY_VERIFY(!shown.editor.layingOut());
                QVERIFY2(caretShown(), qPrintable(QStringLiteral("pair %1").arg(pair)));
            }
            QCOMPARE(shown.controller.blockCount(), 3);
            QCOMPARE(shown.controller.blockAt(1).text(), paragraph.text());
            QCOMPARE(shown.controller.selection()->extentBlockId(), QStringLiteral("long"));
            QCOMPARE(shown.controller.selection()->extentOffset(), at);
        }
        // Some of the keys did come before the rest was laid out.
        QVERIFY(pending > 0);
        QTRY_VERIFY(!shown.editor.layingOut());
        ShownEditor again(MorvaneDocument(
            QStringLiteral("ch"), QStringLiteral("Глава"), shown.controller.blocks()), settingsFor(page));
        QCOMPARE(shown.editor.pages(), again.editor.pages());
        // Scrolled back to where the keys began, the page shows what it showed then.
        shown.scroll()->setValue(0);
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        QCOMPARE(shown.editor.viewport()->grab().toImage(), before);
    }

    // What lies around the sheets is the backdrop's, drawn by the editor where it repaints and
    // never under a sheet: a keystroke, which repaints inside its sheet, does not ask for it.
    void backdropIsDrawnAroundTheSheetsWhereTheyAreRepainted()
    {
        ShownEditor shown(proseChapter(30));
        QRegion drawn;
        int calls = 0;
        const QColor green(0x20, 0x80, 0x40);
        shown.editor.setBackdrop([&](QPainter &painter, const QRegion &region) {
            ++calls;
            drawn += region;
            painter.fillRect(region.boundingRect(), green);
        });
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        QVERIFY(calls > 0);
        QVERIFY(!drawn.intersects(shown.editor.sheetRegion()));
        QCOMPARE(shown.editor.grab().toImage().pixelColor(2, 2), green);

        // The caret placed first, in a paragraph on screen: a caret that comes draws the page.
        const QString id = shown.controller.blockAt(1).id();
        const QString text = shown.controller.blockAt(1).text();
        shown.controller.selectTextRange(id, 5, 5);
        PaintedAreas painted(shown.editor.viewport());
        QTRY_VERIFY(painted.paints > 0);
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        calls = 0;
        painted.paints = 0;
        QTest::sendKeyEvent(QTest::Press, &shown.editor, Qt::Key_A, QStringLiteral("я"), Qt::NoModifier);
        QCOMPARE(shown.controller.blockAt(1).text(), text.left(5) + u'я' + text.mid(5));
        QTRY_VERIFY(painted.paints > 0);
        QCOMPARE(calls, 0);

        drawn = QRegion();
        painted.region = QRegion();
        shown.scroll()->setValue(shown.scroll()->value() + 300);
        QTRY_VERIFY(calls > 0);
        QVERIFY((drawn - painted.region).isEmpty());
        QVERIFY(!drawn.intersects(shown.editor.sheetRegion()));
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
    }

    // Enter and the join after it, deep into a long chapter and at its top: the two halves (the
    // joined block) are laid out, the pages are placed again only until they fall in step with
    // the old plan, and the pages equal the whole chapter planned afresh. The frame draws the
    // paper from the split paragraph down, not the sheets' edges, shadows or anything above it,
    // and what it shows is what a full paint shows.
    void enterInALongChapterPlacesAboutAPageAndDrawsOnlyWhatMoved_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("first sheet") << 0;
        QTest::newRow("deep in the chapter") << 700;
    }

    void enterInALongChapterPlacesAboutAPageAndDrawsOnlyWhatMoved()
    {
        QFETCH(int, page);
        ShownEditor shown(proseChapter(2000));
        // The second paragraph of a sheet: the first one stays where it is.
        while (shown.editor.pages().at(page).size() < 2)
            ++page;
        const QString above = shown.editor.pages().at(page).at(0);
        const QString id = shown.editor.pages().at(page).at(1);
        shown.scroll()->setValue(qRound(shown.editor.canvasSlots().offsetOfSlot(page)));
        // The caret where the author presses Enter, and the window drawn.
        PaintedAreas painted(shown.editor.viewport());
        shown.controller.selectTextRange(id, 20, 20);
        QTRY_VERIFY(painted.paints > 0);
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        const double unchangedBottom = shown.editor.rectOf(QStringLiteral("virtual-block-") + above)->bottom();
        const QRectF sheet = *shown.editor.rectOf(QStringLiteral("virtual-page-%1").arg(page));
        const qint64 builds = shown.editor.layouts().builds();
        const auto fullPlan = [&] {
            return idsOf(planDocumentPages(shown.controller.document(), DocumentAppearance(), smallPage()));
        };

        painted.region = QRegion();
        painted.paints = 0;
        const std::optional<QString> second = shown.controller.splitBlock(id, 20);
        QVERIFY(second);
        QCOMPARE(shown.editor.layouts().builds(), builds + 2);
        QVERIFY2(shown.editor.pagePlan().lastPlaced() < 20,
            qPrintable(QString::number(shown.editor.pagePlan().lastPlaced())));
        QCOMPARE(shown.editor.pages(), fullPlan());
        QTRY_VERIFY(painted.paints > 0);
        QVERIFY(!painted.region.isEmpty());
        for (const QRect &area : painted.region) {
            QVERIFY2(sheet.adjusted(2, 2, -2, -2).contains(area)
                    || area.top() > sheet.bottom(),
                qPrintable(QStringLiteral("%1,%2 %3×%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
            QVERIFY2(area.top() >= unchangedBottom - 8,
                qPrintable(QStringLiteral("%1 above %2").arg(area.top()).arg(unchangedBottom)));
        }
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));

        // The change marks follow the split at once: the new half's bar is drawn, not the page.
        painted.region = QRegion();
        painted.paints = 0;
        shown.editor.setChangeMarks(
            { { *second, BlockChangeMark(std::nullopt, WorkingChangeKind::added, std::nullopt) } });
        QTRY_VERIFY(painted.paints > 0);
        const QRectF added = *shown.editor.rectOf(QStringLiteral("virtual-block-") + *second);
        QVERIFY(added.adjusted(-40, -8, 8, 8).contains(painted.region.boundingRect()));
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        shown.editor.setChangeMarks({});
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));

        painted.region = QRegion();
        painted.paints = 0;
        QVERIFY(shown.controller.mergeWithPrevious(*second));
        QCOMPARE(shown.editor.layouts().builds(), builds + 3);
        QVERIFY(shown.editor.pagePlan().lastPlaced() < 20);
        QCOMPARE(shown.editor.pages(), fullPlan());
        QTRY_VERIFY(painted.paints > 0);
        QVERIFY(painted.region.boundingRect().top() >= unchangedBottom - 8);
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
    }

    // When Enter adds a sheet at the chapter's end, the new sheet and the canvas below it are
    // drawn, and the window shows what a full paint shows.
    void enterThatAddsASheetDrawsIt()
    {
        ShownEditor shown(proseChapter(12));
        shown.scroll()->setValue(shown.scroll()->maximum());
        const qsizetype pages = shown.editor.pages().size();
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        // Enter after Enter at the end of the last paragraph until a sheet comes.
        QString last = shown.controller.blockAt(shown.controller.blockCount() - 1).id();
        for (int i = 0; i < 40 && shown.editor.pages().size() == pages; ++i) {
            last = *shown.controller.splitBlock(last, int(shown.controller.blockAt(
                shown.controller.indexOfBlock(last)).length()));
        }
        QCOMPARE(shown.editor.pages().size(), pages + 1);
        QCOMPARE(shown.editor.pages(),
            idsOf(planDocumentPages(shown.controller.document(), DocumentAppearance(), smallPage())));
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        // And away again.
        while (shown.editor.pages().size() > pages)
            QVERIFY(shown.controller.mergeWithPrevious(last = shown.controller.blockAt(
                shown.controller.blockCount() - 1).id()));
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
    }

    // A chapter read again comes with a new controller; its pages are reported even when they are
    // the pages of the last one.
    void aNewControllerReportsItsPagesEvenWhenTheyAreTheSame()
    {
        const MorvaneDocument document = proseChapter(30);
        ShownEditor shown(document);
        const Pages before = shown.editor.pages();
        QSignalSpy structure(&shown.editor, &VirtualizedDocumentEditor::pageStructureChanged);
        MorvaneEditorController reread(document);
        shown.editor.setInputs(&reread, shown.editor.settings());
        QTRY_COMPARE(structure.size(), 1);
        QCOMPARE(structure.first().first().value<Pages>(), before);
        QCOMPARE(shown.pagesSpy.size(), 1);
        QCOMPARE(shown.pagesSpy.first().first().toInt(), int(before.size()));
        shown.editor.setInputs(&shown.controller, shown.editor.settings());
    }

    void growingParagraphMovesThePageBreak()
    {
        ShownEditor shown(proseChapter(30));
        const Pages before = shown.editor.pages();
        const int index = int(shown.controller.indexOfBlock(before.first().last()));
        const QString longer = shown.controller.blockAt(index).text() + u' ' + prose(3, 5);
        shown.controller.replaceText(before.first().last(), longer, 0, 0);
        QVERIFY(shown.editor.pages() != before);
        QTRY_COMPARE(shown.pagesSpy.size(), 1);
    }

    void appearanceChangeLaysOutAgain()
    {
        ShownEditor shown(proseChapter(10));
        const qint64 builds = shown.editor.layouts().builds();
        VirtualizedDocumentEditorSettings settings = shown.editor.settings();
        settings.appearance = settings.appearance.withCanvasMode(CanvasMode::continuous);
        shown.editor.setSettings(settings);
        QCOMPARE(shown.editor.layouts().builds(), builds + 11);
        QCOMPARE(shown.editor.pitch(), 501.0);
        // The same settings again change nothing.
        shown.editor.setSettings(settings);
        QCOMPARE(shown.editor.layouts().builds(), builds + 11);
        // A geometry with a NaN is never equal to itself, and is laid out again.
        settings.geometry = PageGeometry(500, 500, 50, 100, 50, qQNaN(), 28);
        shown.editor.setSettings(settings);
        shown.editor.setSettings(settings);
        QCOMPARE(shown.editor.layouts().builds(), builds + 33);
    }

    void pageBreakOnlyForABooleanTrue()
    {
        QList<MorvaneBlock> blocks = proseChapter(2).blocks();
        blocks.append(MorvaneBlock(QStringLiteral("text"), MorvaneBlockType::paragraph,
            { MorvaneTextRun(prose(1)) },
            MorvaneMetadata(Json { { std::string(MorvaneBlockKeys::kPageBreakBefore), "true" } })));
        const auto tallPage = [] { return settingsFor(PageGeometry(500, 2000, 50, 100, 50, 100, 28)); };
        ShownEditor shown(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks), tallPage());
        QCOMPARE(shown.editor.pages().size(), 1);
        blocks.last() = blocks.last().withMetadata(
            MorvaneMetadata(Json { { std::string(MorvaneBlockKeys::kPageBreakBefore), true } }));
        ShownEditor breaking(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks), tallPage());
        QCOMPARE(breaking.editor.pages().size(), 2);
    }

    void chaptersAddedAboveKeepTheViewInPlace()
    {
        ShownEditor shown(proseChapter(30));
        shown.scroll()->setValue(800);
        VirtualizedDocumentEditorSettings settings = shown.editor.settings();
        settings.chaptersBefore = { neighbour(QStringLiteral("a"), 8) };
        const int added = CanvasSlots::slotCount(settings.chaptersBefore);
        QVERIFY(added >= 2);
        shown.editor.setSettings(settings);
        QTRY_COMPARE(shown.scroll()->value(), 800 + qRound(added * shown.editor.pitch()));
    }

    // The open chapter sits at the end of the canvas, so the shorter canvas first clamps the
    // scroll bar; the view must still land on the same page, not on the chapter above it.
    void chaptersRemovedAboveKeepTheViewInPlace()
    {
        VirtualizedDocumentEditorSettings settings = settingsFor();
        settings.chaptersBefore = { neighbour(QStringLiteral("a"), 8), neighbour(QStringLiteral("b"), 8) };
        ShownEditor shown(proseChapter(2), settings);
        shown.editor.setQuietInterval(10);
        QSignalSpy quiet(&shown.editor, &VirtualizedDocumentEditor::activateChapterWhenQuiet);
        const CanvasSlots &canvas = shown.editor.canvasSlots();
        const int before = canvas.slotsBefore();
        shown.scroll()->setValue(std::min(shown.scroll()->maximum(), qRound(canvas.offsetOfSlot(before))));
        const int shown0 = shown.scroll()->value();
        QTest::qWait(50);
        quiet.clear();

        settings.chaptersBefore = { neighbour(QStringLiteral("a"), 8) };
        const int removed = before - CanvasSlots::slotCount(settings.chaptersBefore);
        QVERIFY(removed >= 2);
        shown.editor.setSettings(settings);
        QTRY_COMPARE(shown.scroll()->value(), shown0 - qRound(removed * shown.editor.pitch()));
        // Resting on the open chapter, the canvas asks to open no other.
        QTest::qWait(50);
        QCOMPARE(quiet.size(), 0);
    }

    // The chapter below opens where the canvas showed it: the chapters above now hold the page
    // count the open chapter took before, and the view stays on the same sheet.
    void anotherChapterWithNewNeighboursKeepsTheViewInPlace()
    {
        VirtualizedDocumentEditorSettings settings = settingsFor();
        const MorvaneDocument first = proseChapter(30, QStringLiteral("a"));
        const MorvaneDocument second = proseChapter(30, QStringLiteral("b"));
        settings.chaptersAfter
            = { BookCanvasChapter { QStringLiteral("b"), QStringLiteral("Глава b"),
                planDocumentPages(second, DocumentAppearance(), smallPage()) } };
        ShownEditor shown(first, settings);
        const int firstPages = int(shown.editor.pages().size());
        const int value = qRound(shown.editor.canvasSlots().offsetOfSlot(firstPages + 1)) + 30;
        shown.scroll()->setValue(value);

        MorvaneEditorController next(second);
        VirtualizedDocumentEditorSettings opened = settingsFor();
        opened.chaptersBefore
            = { BookCanvasChapter { QStringLiteral("a"), QStringLiteral("Глава a"),
                planDocumentPages(first, DocumentAppearance(), smallPage()) } };
        opened.firstPageNumber = firstPages + 1;
        shown.editor.setInputs(&next, opened);
        QTRY_COMPARE(shown.pagesSpy.size(), 1);
        QCOMPARE(shown.scroll()->value(), value);
        QCOMPARE(shown.editor.canvasSlots().slotsBefore(), firstPages);
        shown.editor.setInputs(&shown.controller, settings);
    }

    // A page size in millimetres gives sheets a fraction of a pixel tall; the page asked for is
    // still the one at the top, and reported as the page shown.
    void aPageAskedForIsReportedWhateverTheFractionOfItsTop()
    {
        ShownEditor shown(proseChapter(40),
            settingsFor(PageGeometry(500, 500.2, 50, 100, 50, 100, PageGeometry::kPageGap)));
        QSignalSpy visible(&shown.editor, &VirtualizedDocumentEditor::visiblePageChanged);
        for (const int page : { 2, 3, 5, 4 }) {
            shown.editor.scrollToPage(page);
            QTRY_VERIFY(!visible.isEmpty() && visible.last().first().toInt() == page);
        }
    }

    void visiblePageAndScrollRequests()
    {
        ShownEditor shown(proseChapter(40));
        QSignalSpy visible(&shown.editor, &VirtualizedDocumentEditor::visiblePageChanged);
        const double pitch = shown.editor.pitch();
        shown.scroll()->setValue(48);
        QCOMPARE(visible.size(), 0);
        shown.scroll()->setValue(qRound(48 + pitch));
        QCOMPARE(visible.size(), 1);
        QCOMPARE(visible.first().first().toInt(), 2);

        shown.editor.scrollToPage(0);
        QTRY_COMPARE(shown.scroll()->value(), 48);
        shown.editor.scrollToPage(4);
        QTRY_COMPARE(shown.scroll()->value(), qRound(48 + 3 * pitch));
        shown.editor.scrollToPage(9999);
        const int last = shown.editor.canvasSlots().totalSlots() - 1;
        QTRY_COMPARE(shown.scroll()->value(),
            std::min(shown.scroll()->maximum(), qRound(shown.editor.canvasSlots().offsetOfSlot(last))));
    }

    void paintedSheetsAndBlocksCarryKeys()
    {
        VirtualizedDocumentEditorSettings settings = settingsFor();
        settings.chaptersBefore = { neighbour(QStringLiteral("a"), 2) };
        ShownEditor shown(proseChapter(10), settings);
        QSignalSpy activate(&shown.editor, &VirtualizedDocumentEditor::activateChapterRequested);
        QCOMPARE(shown.editor.canvasSlots().slotsBefore(), 1);
        // Slot 0 is the preview, slot 1 the open chapter's first page.
        const QRectF preview = *shown.editor.rectOf(QStringLiteral("preview-page-0"));
        const QRectF heading = *shown.editor.rectOf(QStringLiteral("virtual-block-h"));
        QVERIFY(shown.editor.rectOf(QStringLiteral("virtual-page-host-1")));
        QCOMPARE(shown.editor.keyAt(heading.center()), QStringLiteral("virtual-block-h"));
        QCOMPARE(shown.editor.keyAt(QPointF(heading.left() - 20, heading.center().y())),
            QStringLiteral("virtual-page-1"));
        QVERIFY(shown.editor.keyAt(QPointF(2, 2)).isEmpty());
        // The sheet is centred.
        QCOMPARE(preview.center().x(), qFloor((700 - 500) / 2.0) + 250.0);

        const QPoint onPreview = QPointF(preview.left() + 10, preview.top() + 10).toPoint();
        QTest::mouseClick(shown.editor.viewport(), Qt::LeftButton, {}, onPreview);
        QCOMPARE(activate.size(), 1);
        QCOMPARE(activate.first().first().toString(), QStringLiteral("a"));
        QTest::mouseClick(shown.editor.viewport(), Qt::LeftButton, {}, heading.center().toPoint());
        QCOMPARE(activate.size(), 1);
    }

    void quietScrollIntoAPreviewActivatesIt()
    {
        VirtualizedDocumentEditorSettings settings = settingsFor();
        settings.chaptersAfter = { neighbour(QStringLiteral("z"), 6) };
        ShownEditor shown(proseChapter(6), settings);
        shown.editor.setQuietInterval(10);
        QSignalSpy quiet(&shown.editor, &VirtualizedDocumentEditor::activateChapterWhenQuiet);
        // Inside the open chapter nothing happens.
        shown.scroll()->setValue(60);
        QTest::qWait(40);
        QCOMPARE(quiet.size(), 0);
        const int firstAfter = shown.editor.canvasSlots().slotsBefore() + shown.editor.canvasSlots().openPageCount();
        shown.scroll()->setValue(qRound(shown.editor.canvasSlots().offsetOfSlot(firstAfter)));
        QTRY_COMPARE(quiet.size(), 1);
        QCOMPARE(quiet.first().first().toString(), QStringLiteral("z"));
    }

    void blockTallerThanAPageGoesOnOverTheNextPages()
    {
        QList<MorvaneBlock> blocks { MorvaneBlock::plain(
            QStringLiteral("long"), MorvaneBlockType::paragraph, prose(40)) };
        blocks.append(MorvaneBlock::plain(QStringLiteral("after"), MorvaneBlockType::paragraph, prose(1)));
        ShownEditor shown(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks));
        const Pages pages = shown.editor.pages();
        QVERIFY(pages.size() >= 3);
        QCOMPARE(pages.first(), QStringList { QStringLiteral("long") });
        QVERIFY(pages.at(1).isEmpty());
        // The second sheet shows the rest of the long paragraph at its top margin.
        shown.scroll()->setValue(qRound(shown.editor.canvasSlots().offsetOfSlot(1)));
        const QRectF rest = *shown.editor.rectOf(QStringLiteral("virtual-block-long"));
        const QRectF sheet = *shown.editor.rectOf(QStringLiteral("virtual-page-1"));
        QCOMPARE(rest.top(), sheet.top() + 100);
        QVERIFY(rest.bottom() <= sheet.top() + 400 + 0.5);
    }

    // A paragraph taller than a page, alone, first, last or between others, over one page and a
    // line, two and a line or five: every line of it is on a sheet, the pages reported count
    // each sheet it takes, and the caret at its end, after Ctrl+End or a letter typed there, is
    // brought into view.
    void aParagraphTallerThanAPageIsShownWhole_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::addColumn<int>("pages");
        QTest::newRow("alone, over one page") << false << false << 2;
        QTest::newRow("alone, over two pages") << false << false << 3;
        QTest::newRow("last, over one page") << true << false << 2;
        QTest::newRow("last, over five pages") << true << false << 6;
        QTest::newRow("first, over two pages") << false << true << 3;
        QTest::newRow("in the middle, over two pages") << true << true << 3;
    }
    void aParagraphTallerThanAPageIsShownWhole()
    {
        QFETCH(bool, before);
        QFETCH(bool, after);
        QFETCH(int, pages);
        const MorvaneBlock paragraph = paragraphOverPages(pages);
        QList<MorvaneBlock> blocks { paragraph };
        if (before)
            blocks.prepend(
                MorvaneBlock::plain(QStringLiteral("p0"), MorvaneBlockType::paragraph, prose(1)));
        if (after)
            blocks.append(MorvaneBlock::plain(
                QStringLiteral("p2"), MorvaneBlockType::paragraph, prose(1, 3)));
        const MorvaneDocument document(QStringLiteral("ch"), QStringLiteral("Сад"), blocks);
        VirtualizedDocumentEditorSettings settings = settingsFor();
        // A chapter below, so that nothing ends the canvas where the paragraph would.
        settings.chaptersAfter = { neighbour(QStringLiteral("z"), 2) };
        ShownEditor shown(document, settings);

        const int expected = (before ? 1 : 0) + pages + (after ? 1 : 0);
        QCOMPARE(shown.editor.pages().size(), expected);
        QCOMPARE(shown.editor.canvasSlots().openPageCount(), expected);
        QCOMPARE(shown.editor.pages(),
            idsOf(planDocumentPages(document, DocumentAppearance(), smallPage())));
        const auto layout = shown.editor.layouts().cached(QStringLiteral("long"));
        QVERIFY(layout);
        QCOMPARE(heightShownOf(shown, QStringLiteral("long")), layout->height());

        // Ctrl+End from the top: the chapter's last line is on screen.
        shown.scroll()->setValue(0);
        shown.controller.selectTextRange(blocks.first().id(), 0, 0);
        shown.editor.setFocus();
        QTest::keyClick(&shown.editor, Qt::Key_End, Qt::ControlModifier);
        const MorvaneBlock &last = blocks.constLast();
        QCOMPARE(shown.controller.selection()->extentOffset(), int(last.length()));
        auto caret = shown.editor.caretRect({ last.id(), int(last.length()) });
        QVERIFY(caret);
        QVERIFY(shown.editor.viewport()->rect().contains(caret->toAlignedRect()));

        // A letter typed at the paragraph's end, from the top of the chapter.
        shown.scroll()->setValue(0);
        const int end = int(paragraph.length());
        shown.controller.selectTextRange(QStringLiteral("long"), end, end);
        QTest::sendKeyEvent(
            QTest::Press, &shown.editor, Qt::Key_unknown, QStringLiteral("ж"), Qt::NoModifier);
        QCOMPARE(shown.controller.selection()->extentOffset(), end + 1);
        caret = shown.editor.caretRect({ QStringLiteral("long"), end + 1 });
        QVERIFY(caret);
        QVERIFY(shown.editor.viewport()->rect().contains(caret->toAlignedRect()));
        QCOMPARE(shown.editor.pageOf({ QStringLiteral("long"), end + 1 }),
            std::optional((before ? 1 : 0) + pages - 1));
    }

    // A chapter not open is drawn with its paragraph taller than a page whole, its last block too.
    void aNeighboursParagraphTallerThanAPageIsDrawnWhole()
    {
        const MorvaneDocument below(QStringLiteral("z"), QStringLiteral("Глава z"),
            { MorvaneBlock::plain(QStringLiteral("p0"), MorvaneBlockType::paragraph, prose(1)),
                paragraphOverPages(3) });
        VirtualizedDocumentEditorSettings settings = settingsFor();
        const auto pages = planDocumentPages(below, DocumentAppearance(), smallPage());
        QCOMPARE(pages.size(), 4);
        settings.chaptersAfter
            = { BookCanvasChapter { QStringLiteral("z"), below.title(), pages } };
        ShownEditor shown(proseChapter(1), settings);
        const CanvasSlots &canvas = shown.editor.canvasSlots();
        QCOMPARE(canvas.totalSlots(), canvas.openPageCount() + 4);
        const auto layout
            = BlockLayout::build(below.blocks().at(1), DocumentAppearance().typography(),
                geometryForCanvas(smallPage(), DocumentAppearance()).contentWidth());
        double height = 0;
        for (int slot = canvas.openPageCount() + 1; slot < canvas.totalSlots(); ++slot) {
            shown.scroll()->setValue(
                std::min(shown.scroll()->maximum(), qRound(canvas.offsetOfSlot(slot))));
            const auto sheet = shown.editor.rectOf(QStringLiteral("preview-page-%1").arg(slot));
            QVERIFY(sheet);
            for (const auto &element : shown.editor.paintedElements()) {
                if (element.key == u"preview-block-long" && sheet->contains(element.rect))
                    height += element.rect.height() / shown.editor.scale();
            }
        }
        QCOMPARE(height, layout->height());
    }

    void revealingANoteScrollsToItsBlockAndOpensIt()
    {
        QList<MorvaneBlock> blocks = proseChapter(30).blocks();
        blocks[25] = MorvaneBlock(blocks.at(25).id(), MorvaneBlockType::paragraph,
            { MorvaneTextRun(QStringLiteral("Тихо. ")), MorvaneTextRun(QStringLiteral("Заметка"), { QStringLiteral("note:n1") }) });
        ShownEditor shown(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks));
        // Without a receiver the request does nothing at all.
        shown.editor.revealNote(QStringLiteral("n1"));
        QTest::qWait(VirtualizedDocumentEditor::kRevealMs + 50);
        QCOMPARE(shown.scroll()->value(), 0);

        QSignalSpy tapped(&shown.editor, &VirtualizedDocumentEditor::noteTapped);
        shown.editor.revealNote(QStringLiteral("n1"));
        QTRY_COMPARE(tapped.size(), 1);
        QCOMPARE(tapped.first().first().toString(), QStringLiteral("n1"));
        const QPoint centre = tapped.first().at(1).toPoint();
        QCOMPARE(shown.editor.keyAt(shown.editor.viewport()->mapFromGlobal(centre)),
            QStringLiteral("virtual-block-") + blocks.at(25).id());
        // An anchor that does not exist does nothing.
        shown.editor.revealNote(QStringLiteral("missing"));
        QTest::qWait(20);
        QCOMPARE(tapped.size(), 1);
    }

    void scrollbarShowsWhileScrollingAndLetsClicksThroughWhenHidden()
    {
        ShownEditor shown(proseChapter(40));
        DocumentScrollbar *bar = shown.editor.scrollbar();
        bar->setHideDelay(30);
        QCOMPARE(bar->objectName(), QStringLiteral("virtual-document-scrollbar"));
        QVERIFY(!bar->isShown());
        QVERIFY(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The first movement only tells the bar where the canvas stands.
        shown.scroll()->setValue(100);
        QVERIFY(!bar->isShown());
        shown.scroll()->setValue(300);
        QVERIFY(bar->isShown());
        QVERIFY(!bar->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY(!bar->isShown());
        QVERIFY(bar->testAttribute(Qt::WA_TransparentForMouseEvents));

        // A click low on the track jumps there.
        shown.scroll()->setValue(0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(10, 500));
        QVERIFY(shown.scroll()->value() > shown.scroll()->maximum() / 2);
    }

    // What a keystroke asks the viewport to draw, as its paint events bring it. A letter typed or
    // erased in the middle of a page, or put over another as a spelling fix puts it: its whole
    // line and the caret, not the paragraph. Enter and the Backspace that joins the halves again:
    // the split paragraph from its changed line and what moved below it on that page, inside the
    // paper; never a sheet's edge, the canvas between the sheets or a chapter's separator. Each
    // frame then shows what a full paint shows.
    void aKeystrokeDrawsWhatItChanged_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overALetter");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("a letter") << int(Qt::Key_A) << QStringLiteral("я") << false << true;
        QTest::newRow("a letter put over the one before the caret")
            << 0 << QString() << true << true;
        QTest::newRow("Backspace erasing a letter")
            << int(Qt::Key_Backspace) << QString() << false << true;
        QTest::newRow("Enter") << int(Qt::Key_Return) << QString() << false << false;
    }
    void aKeystrokeDrawsWhatItChanged()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, overALetter);
        QFETCH(bool, oneLine);
        ShownEditor shown(proseChapter(60));
        const std::optional<MidPageSpot> spot = midPageSpot(shown);
        QVERIFY(spot);
        shown.scroll()->setValue(qRound(shown.editor.canvasSlots().offsetOfSlot(spot->page)) - 100);
        shown.editor.setFocus();
        shown.controller.selectTextRange(spot->blockId, spot->offset, spot->offset);
        PaintedAreas painted(shown.editor.viewport());
        QTRY_VERIFY(painted.paints > 0);
        // The letter erased is one just typed there, which kept every break.
        if (key == Qt::Key_Backspace)
            QTest::sendKeyEvent(QTest::Press, &shown.editor, Qt::Key_A, QStringLiteral("я"), Qt::NoModifier);
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        const QRectF block = *shown.editor.rectOf(QStringLiteral("virtual-block-") + spot->blockId);
        const auto layout = shown.editor.layouts().cached(spot->blockId);
        const double lineHeight = layout->lineHeight();
        const double lineTop = block.top() + layout->lineOf(spot->offset) * lineHeight;
        const int linesBefore = layout->lineCount();

        painted.region = QRegion();
        painted.paints = 0;
        if (overALetter) {
            // Every line keeps its length, and the caret its place.
            const QChar was = layout->block().text().at(spot->offset - 1);
            QVERIFY(shown.controller.replaceTextRange(spot->blockId, spot->offset - 1, spot->offset,
                was == u'ш' ? QStringLiteral("щ") : QStringLiteral("ш")));
        } else {
            QTest::sendKeyEvent(QTest::Press, &shown.editor, Qt::Key(key), text, Qt::NoModifier);
        }
        QTRY_VERIFY(painted.paints > 0);
        const QRect drawn = painted.region.boundingRect();
        QVERIFY2(drawn.top() >= lineTop - 8, qPrintable(describe(painted.region)));
        if (oneLine) {
            QCOMPARE(shown.editor.layouts().cached(spot->blockId)->lineCount(), linesBefore);
            QVERIFY2(drawn.bottom() <= lineTop + lineHeight + 8, qPrintable(describe(painted.region)));
            QVERIFY2(drawn.left() >= block.left() - 8 && drawn.right() <= block.right() + 8,
                qPrintable(describe(painted.region)));
            const QRect line = QRectF(block.left(), lineTop, block.width(), lineHeight).toRect();
            QVERIFY2(
                (QRegion(line) - painted.region).isEmpty(), qPrintable(describe(painted.region)));
        } else {
            QVERIFY2((painted.region - paperFrom(shown.editor, spot->page)).isEmpty(),
                qPrintable(describe(painted.region)));
        }
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));

        if (key != Qt::Key_Return)
            return;
        // The Backspace at the start of the second half joins them again: the same stretch.
        painted.region = QRegion();
        painted.paints = 0;
        QTest::sendKeyEvent(QTest::Press, &shown.editor, Qt::Key_Backspace, QString(), Qt::NoModifier);
        QTRY_VERIFY(painted.paints > 0);
        QCOMPARE(shown.controller.blockAt(shown.controller.indexOfBlock(spot->blockId)).text(),
            layout->block().text());
        QVERIFY2(painted.region.boundingRect().top() >= lineTop - 8, qPrintable(describe(painted.region)));
        QVERIFY2((painted.region - paperFrom(shown.editor, spot->page)).isEmpty(),
            qPrintable(describe(painted.region)));
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
    }

    // A letter typed on a paragraph's first line, on a line in its middle or on its last line
    // draws its own line and the caret again, not the rest of the paragraph, though it moves the
    // spelling findings after it along the text: the first line's costs no more pixels than the
    // middle's. A letter that moves the breaks of the lines below draws those lines too, and
    // every frame shows what a full paint shows.
    void aLetterDrawsOnlyTheLinesItChangedOnAnyLineOfAParagraph()
    {
        QMap<QString, qint64> pixels;
        const QList<std::tuple<QString, int, bool, bool>> places { { QStringLiteral("first"), 0,
                                                                       true, false },
            { QStringLiteral("paragraph's start"), 0, true, true },
            { QStringLiteral("middle"), 2, true, false },
            { QStringLiteral("last"), -1, true, false },
            { QStringLiteral("breaks below moved"), -2, false, false } };
        for (const auto &[name, line, keepsBreaks, atStart] : places) {
            ShownEditor shown(proseChapter(60));
            const std::optional<MidPageSpot> spot = spotOnLine(shown, line, keepsBreaks, atStart);
            QVERIFY2(spot, qPrintable(name));
            shown.scroll()->setValue(
                qRound(shown.editor.canvasSlots().offsetOfSlot(spot->page)) - 100);
            shown.editor.setFocus();
            shown.controller.selectTextRange(spot->blockId, spot->offset, spot->offset);
            PaintedAreas painted(shown.editor.viewport());
            QTRY_VERIFY(painted.paints > 0);
            QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
            const QRectF block
                = *shown.editor.rectOf(QStringLiteral("virtual-block-") + spot->blockId);
            const auto before = shown.editor.layouts().cached(spot->blockId);
            // A finding on the first word of every line, as the spell checker marks them: its id
            // names its range, and changes as the finding moves along the text.
            const QString text = before->block().text();
            const auto finding = [&](int start, int end) {
                const TextDiagnostic diagnostic = TextDiagnostic::unknownWord(spot->blockId,
                    TextOffsetRange(start, end), text.mid(start, end - start), {});
                return DocumentTextHighlight(
                    diagnostic.id(), spot->blockId, start, end, QStringLiteral("spelling"));
            };
            QList<DocumentTextHighlight> findings;
            for (int i = 0; i < before->lineCount(); ++i) {
                const int start = before->lineStart(i);
                const int end = int(text.indexOf(u' ', start));
                if (end > start && (spot->offset <= start || spot->offset > end))
                    findings.append(finding(start, end));
            }
            shown.controller.setBlockHighlights(
                QStringLiteral("spelling"), spot->blockId, findings);
            QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));

            painted.region = QRegion();
            painted.paints = 0;
            QTest::sendKeyEvent(
                QTest::Press, &shown.editor, Qt::Key_A, QStringLiteral("я"), Qt::NoModifier);
            // The findings after the letter move along with their words, in the same turn, as
            // the spell checker follows an edit.
            QList<DocumentTextHighlight> moved;
            for (const DocumentTextHighlight &found : findings) {
                const int by = found.start() >= spot->offset ? 1 : 0;
                moved.append(finding(found.start() + by, found.end() + by));
            }
            shown.controller.setBlockHighlights(QStringLiteral("spelling"), spot->blockId, moved);
            QTRY_VERIFY(painted.paints > 0);
            const auto after = shown.editor.layouts().cached(spot->blockId);
            QCOMPARE(after->lineCount(), before->lineCount());
            // Every line that holds other text than before is drawn again.
            int first = -1;
            int last = -1;
            for (int i = 0; i < after->lineCount(); ++i) {
                if (after->block().text().mid(after->lineStart(i), after->lineLength(i))
                    != before->block().text().mid(before->lineStart(i), before->lineLength(i))) {
                    first = first < 0 ? i : first;
                    last = i;
                }
            }
            QVERIFY(first >= 0);
            const double lineHeight = after->lineHeight();
            const QRect changed = QRectF(block.left(), block.top() + first * lineHeight,
                block.width(), (last - first + 1) * lineHeight)
                                      .toRect();
            QVERIFY2((QRegion(changed) - painted.region).isEmpty(),
                qPrintable(name + u' ' + describe(painted.region)));
            // Nothing above the first changed line, nor below the last.
            const QRect drawn = painted.region.boundingRect();
            QVERIFY2(drawn.top() >= changed.top() - 8 && drawn.bottom() <= changed.bottom() + 8,
                qPrintable(name + u' ' + describe(painted.region)));
            if (keepsBreaks)
                QCOMPARE(last, first);
            else
                QVERIFY(last > first);
            pixels.insert(name, pixelsOf(painted.region));
            QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        }
        qInfo() << pixels;
        QVERIFY2(pixels.value(QStringLiteral("first")) <= pixels.value(QStringLiteral("middle")),
            qPrintable(QString::number(pixels.value(QStringLiteral("first")))));
    }

    // A paragraph grown by a line pushes the last paragraph of its sheet onto the next one: the
    // frame draws its sheet from the grown line down and the next sheet's paper, not the lines of
    // the paragraph above the change, nor anything outside the paper.
    void aLineMoreThatMovesAPageBreakDrawsOnlyWhatMoved()
    {
        ShownEditor shown(proseChapter(200));
        const VirtualizedDocumentEditor &editor = shown.editor;
        int page = 2;
        while (page + 2 < editor.pages().size() && editor.pages().at(page).size() < 2)
            ++page;
        const QStringList onPage = editor.pages().at(page);
        QVERIFY(onPage.size() >= 2);
        const QString grown = onPage.at(onPage.size() - 2);
        shown.scroll()->setValue(qRound(editor.canvasSlots().offsetOfSlot(page)));
        PaintedAreas painted(shown.editor.viewport());
        // The caret where the author writes on, at the paragraph's end.
        const int end = int(shown.controller.blockAt(shown.controller.indexOfBlock(grown)).length());
        shown.controller.selectTextRange(grown, end, end);
        QTRY_VERIFY(painted.paints > 0);
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
        const QRectF block = *editor.rectOf(QStringLiteral("virtual-block-") + grown);
        const auto layout = editor.layouts().cached(grown);
        const double lastLineTop = block.top() + (layout->lineCount() - 1) * layout->lineHeight();
        const QString text = layout->block().text();
        const Pages before = editor.pages();

        // Words written at the end of the paragraph, in one turn of the loop, until its last line
        // overflows and the last paragraph of the sheet no longer fits on it.
        painted.region = QRegion();
        painted.paints = 0;
        QString written = text;
        for (int words = 0; words < 400 && editor.pages() == before; ++words) {
            written += QStringLiteral(" слово");
            shown.controller.replaceText(grown, written, int(written.size()), int(written.size()));
        }
        QVERIFY(editor.pages() != before);
        QVERIFY(!editor.pages().at(page).contains(onPage.constLast()));
        QTRY_VERIFY(painted.paints > 0);
        QVERIFY2(painted.region.boundingRect().top() >= lastLineTop - 8,
            qPrintable(describe(painted.region)));
        QVERIFY2((painted.region - paperFrom(editor, page)).isEmpty(), qPrintable(describe(painted.region)));
        QTRY_VERIFY(showsWhatAFreshPaintShows(shown.editor));
    }

    void shortChapterNeverShowsTheScrollbar()
    {
        ShownEditor shown(proseChapter(1), [] {
            VirtualizedDocumentEditorSettings settings = settingsFor(PageGeometry(500, 300, 50, 50, 50, 50, 28));
            return settings;
        }());
        QCOMPARE(shown.scroll()->maximum(), 0);
        shown.scroll()->setValue(10);
        QVERIFY(!shown.editor.scrollbar()->isShown());
        QVERIFY(shown.editor.scrollbar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

MORVANE_TEST(TestVirtualizedDocumentEditor)
#include "tst_virtualized_document_editor.moc"
