// The rich-text chapter on paper: sheets and page numbers, pages planned from the laid-out text,
// page gaps that stay out of the author's undo history, scrolling by pages and the corrections
// drawn over the text.
#include "core/model/builtin_chapters.h"
#include "core/model/page_setup.h"
#include "features/edits/application/book_edits.h"
#include "core/ui/morvane_theme.h"
#include "features/editor/presentation/page_chrome.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/presentation/canvas_corrections.h"
#include "features/workspace/presentation/canvas_sheet_layer.h"
#include "features/workspace/presentation/manuscript_viewport.h"
#include "features/workspace/presentation/rich_editor_document_view.h"
#include "support/test_registry.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <nlohmann/json.hpp>

using namespace morvane;

namespace {

const QString kSentence = QStringLiteral(
    "Вечерами отец читал вслух, а мы слушали, забывая о холодном чае и о письме, которое так и "
    "не отправили. ");

MorvaneBlock paragraph(const QString &id, const QString &text, QStringList marks = {})
{
    return MorvaneBlock(id, MorvaneBlockType::paragraph, { MorvaneTextRun(text, std::move(marks)) },
        MorvaneMetadata(Json::object()));
}

// `count` paragraphs of `sentences` sentences each, ids p0, p1, ...
MorvaneDocument prose(int count, int sentences = 3)
{
    QList<MorvaneBlock> blocks;
    for (int i = 0; i < count; ++i)
        blocks.append(paragraph(QStringLiteral("p%1").arg(i), kSentence.repeated(sentences).trimmed()));
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks);
}

PaginatedManuscriptInputs inputsFor(int firstPageNumber = 1)
{
    PaginatedManuscriptInputs inputs;
    inputs.geometry = PageSetup().geometry();
    inputs.firstPageNumber = firstPageNumber;
    return inputs;
}

// The canvas of a chapter in its viewport, in a shown window, laid out.
struct Canvas
{
    explicit Canvas(const MorvaneDocument &chapter, PaginatedManuscriptInputs inputs = inputsFor(),
        QSize size = { 1100, 900 })
        : session(chapter)
    {
        window.resize(size);
        viewport = new ManuscriptViewport(session, std::move(inputs), &window);
        viewport->setGeometry(window.rect());
        manuscript = viewport->manuscript();
        ready = std::make_unique<QSignalSpy>(manuscript, &PaginatedManuscript::initialLayoutReady);
        structures = std::make_unique<QSignalSpy>(manuscript, &PaginatedManuscript::pageStructureChanged);
        window.show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&window);
    }

    QTextDocument &text() const { return session.textDocument(); }

    QTextBlock block(const QString &id) const
    {
        for (QTextBlock block = text().begin(); block.isValid(); block = block.next()) {
            if (RichEditorSession::blockIdOf(block) == id)
                return block;
        }
        return {};
    }

    // The top of a block's text on the unscaled canvas, from the first sheet's top edge.
    double textTop(const QString &id) const
    {
        const QPoint inManuscript
            = manuscript->documentView()->viewport()->mapTo(manuscript, QPoint(0, 0));
        const double y = inManuscript.y() + block(id).layout()->position().y() - manuscript->sheetOrigin().y();
        return y / viewport->scale();
    }

    RichEditorSession session;
    QWidget window;
    ManuscriptViewport *viewport;
    PaginatedManuscript *manuscript;
    std::unique_ptr<QSignalSpy> ready;
    std::unique_ptr<QSignalSpy> structures;
};

void sendManuscriptKey(QWidget *to, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(to, &press);
}

QStringList builtNumbers(const CanvasSheetLayer &layer)
{
    QStringList numbers;
    for (const CanvasWritingPage *page : layer.builtPages())
        numbers.append(QString::number(page->pageNumber()));
    return numbers;
}

QList<CanvasCorrectionCard *> cardsOf(const PaginatedManuscript &manuscript)
{
    return manuscript.findChildren<CanvasCorrectionCard *>();
}

void save(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("MORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

} // namespace

class TestPaginatedManuscript : public QObject
{
    Q_OBJECT

private slots:
    void aShortChapterIsOneSheetWithItsBookPage()
    {
        Canvas canvas(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"),
                          { paragraph(QStringLiteral("p"), QStringLiteral("Утро было тихим.")) }),
            inputsFor(7));
        QTRY_COMPARE(canvas.ready->size(), 1);
        QCOMPARE(canvas.manuscript->plan().pageCount(), 1);
        QCOMPARE(canvas.structures->last().first().value<QList<QStringList>>(),
            QList<QStringList> { { QStringLiteral("p") } });
        QCOMPARE(builtNumbers(*canvas.manuscript->sheetLayer()), QStringList { QStringLiteral("7") });
        QVERIFY(canvas.manuscript->findChild<QWidget *>(QStringLiteral("page-0")));
        QVERIFY(!canvas.manuscript->findChild<QWidget *>(QStringLiteral("page-1")));
        // The text sits inside the sheet's margins.
        QVERIFY(std::abs(canvas.textTop(QStringLiteral("p")) - PageSetup().geometry().marginTop()) < 1.0);
    }

    // Every page after the first begins with its first block's text at the top of the page's
    // text area, and no block runs past the bottom of its page.
    void pagesStartAtTheTopOfTheirSheets_data()
    {
        QTest::addColumn<MorvaneDocument>("chapter");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pageCount");
        QTest::newRow("sample chapter") << sampleChapter() << int(PageWidthPreset::standard) << 1;
        // Measured from the laid-out text at each width; the count is what this text takes.
        QTest::newRow("long prose, narrow") << prose(40) << int(PageWidthPreset::narrow) << 0;
        QTest::newRow("long prose, wide") << prose(40) << int(PageWidthPreset::wide) << 0;
    }
    void pagesStartAtTheTopOfTheirSheets()
    {
        QFETCH(MorvaneDocument, chapter);
        QFETCH(int, width);
        QFETCH(int, pageCount);
        PaginatedManuscriptInputs inputs = inputsFor();
        inputs.appearance = DocumentAppearance().withPageWidth(PageWidthPreset(width));
        Canvas canvas(chapter, inputs);
        QTRY_COMPARE(canvas.ready->size(), 1);
        const PageLayoutPlan &plan = canvas.manuscript->plan();
        const PageGeometry geometry = canvas.manuscript->canvasGeometry();
        if (pageCount > 0)
            QCOMPARE(plan.pageCount(), pageCount);
        else
            QVERIFY(plan.pageCount() > 5);
        QCOMPARE(
            canvas.viewport->scale() * geometry.width(), onScreenPageWidth(PageWidthPreset(width)));

        const QList<QStringList> pages = plan.blockIdsByPage();
        QCOMPARE(canvas.structures->last().first().value<QList<QStringList>>(), pages);
        QCOMPARE(pages.size(), plan.pageCount());
        QStringList inOrder;
        for (const QStringList &page : pages)
            inOrder += page;
        QStringList blocks;
        for (const MorvaneBlock &block : chapter.blocks())
            blocks.append(block.id());
        QCOMPARE(inOrder, blocks);

        const double pitch = canvas.manuscript->pitch();
        for (int page = 0; page < pages.size(); ++page) {
            const double top = page * pitch + geometry.marginTop();
            QVERIFY2(std::abs(canvas.textTop(pages.at(page).first()) - top) < 1.0,
                qPrintable(QStringLiteral("page %1").arg(page + 1)));
            const QString last = pages.at(page).last();
            const QTextBlock block = canvas.block(last);
            const double bottom = canvas.textTop(last)
                + (block.layout()->lineCount() * block.blockFormat().lineHeight()) / canvas.viewport->scale();
            QVERIFY2(bottom <= top + geometry.contentHeight() + 1.0,
                qPrintable(QStringLiteral("page %1 overflows").arg(page + 1)));
        }
        // Only pages that exist get sheets, numbered from the chapter's first book page.
        QCOMPARE(canvas.manuscript->sheetLayer()->builtPages().size(), plan.pageCount());
        canvas.viewport->verticalScrollBar()->setValue(canvas.viewport->offsetOfPage(2) - 450);
        save(canvas.window, QStringLiteral("canvas-page-break-") + QTest::currentDataTag());
    }


    void aPageBreakStartsTheNextSheet()
    {
        QList<MorvaneBlock> blocks = prose(3, 1).blocks();
        Json breaks = Json::object();
        breaks["pageBreakBefore"] = true;
        blocks[1] = MorvaneBlock(QStringLiteral("p1"), MorvaneBlockType::paragraph,
            { MorvaneTextRun(QStringLiteral("С новой страницы.")) }, MorvaneMetadata(breaks));
        Canvas canvas(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks));
        QTRY_COMPARE(canvas.ready->size(), 1);
        QCOMPARE(canvas.manuscript->plan().blockIdsByPage(),
            (QList<QStringList> { { QStringLiteral("p0") }, { QStringLiteral("p1"), QStringLiteral("p2") } }));
        QVERIFY(std::abs(canvas.textTop(QStringLiteral("p1"))
                    - (canvas.manuscript->pitch() + canvas.manuscript->canvasGeometry().marginTop()))
            < 1.0);
    }

    void aBlockTallerThanAPageWarnsOnItsSheet()
    {
        Canvas canvas(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"),
            { paragraph(QStringLiteral("short"), QStringLiteral("Начало.")),
                paragraph(QStringLiteral("huge"), kSentence.repeated(60).trimmed()),
                paragraph(QStringLiteral("after"), QStringLiteral("Конец.")) }));
        QTRY_COMPARE(canvas.ready->size(), 1);
        const PageLayoutPlan &plan = canvas.manuscript->plan();
        QCOMPARE(plan.oversized(), QSet<QString> { QStringLiteral("huge") });
        const int page = plan.pageOf(QStringLiteral("huge"));
        QCOMPARE(canvas.manuscript->oversizedPages(), QSet<int> { page });
        // The block after it starts on the first page its text leaves free.
        QVERIFY(plan.pageOf(QStringLiteral("after")) > page + 1);

        save(*canvas.manuscript->sheetLayer()->builtPages().at(page), QStringLiteral("canvas-overflowing-sheet"));
        for (CanvasWritingPage *sheet : canvas.manuscript->sheetLayer()->builtPages()) {
            QCOMPARE(sheet->isOverflowing(), sheet->index() == page);
            // The warning is orange ink just above the page number.
            const QImage image = sheet->grab().toImage();
            int orange = 0;
            for (int y = image.height() * 9 / 10; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor colour = image.pixelColor(x, y);
                    orange += colour.red() > 150 && colour.red() - colour.blue() > 80 && colour.green() < 160;
                }
            }
            QCOMPARE(orange > 20, sheet->index() == page);
        }
    }

    void theVisiblePageFollowsTheScrollOffset_data()
    {
        QTest::addColumn<double>("pitches");
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("page");
        QTest::newRow("top") << 0.0 << 0 << 1;
        QTest::newRow("above the first sheet") << 0.0 << 47 << 1;
        QTest::newRow("just before the second sheet") << 1.0 << 46 << 1;
        QTest::newRow("second sheet at the top") << 1.0 << 48 << 2;
        QTest::newRow("third sheet") << 2.0 << 60 << 3;
    }
    void theVisiblePageFollowsTheScrollOffset()
    {
        QFETCH(double, pitches);
        QFETCH(int, extra);
        QFETCH(int, page);
        Canvas canvas(prose(40));
        QTRY_COMPARE(canvas.ready->size(), 1);
        QSignalSpy visible(canvas.viewport, &ManuscriptViewport::visiblePageChanged);
        const int offset = int(std::ceil(pitches * canvas.manuscript->pitch() * canvas.viewport->scale())) + extra;
        canvas.viewport->verticalScrollBar()->setValue(offset);
        QCOMPARE(canvas.viewport->verticalScrollBar()->value(), offset);
        QCOMPARE(canvas.viewport->pageAt(offset), page);
        QCOMPARE(visible.isEmpty(), page == 1);
        if (page != 1)
            QCOMPARE(visible.last().first().toInt(), page);
    }

    void aScrollRequestBringsThePageToTheTop()
    {
        Canvas canvas(prose(40));
        QTRY_COMPARE(canvas.ready->size(), 1);
        QScrollBar *bar = canvas.viewport->verticalScrollBar();
        QSignalSpy visible(canvas.viewport, &ManuscriptViewport::visiblePageChanged);
        canvas.viewport->scrollToPage(3);
        // A newer request wins: the page of the first is never reported as reached.
        canvas.viewport->scrollToPage(2);
        QTRY_COMPARE(bar->value(), canvas.viewport->offsetOfPage(2));
        QTRY_VERIFY(!visible.isEmpty() && visible.last().first().toInt() == 2);
        for (const QList<QVariant> &report : visible)
            QVERIFY(report.first().toInt() <= 2);

        canvas.viewport->scrollToPage(1);
        QTRY_COMPARE(bar->value(), ManuscriptViewport::kPadTop);
        QTRY_COMPARE(visible.last().first().toInt(), 1);

        // A chapter shorter than the window cannot scroll: the request ends at the top.
        Canvas short_(prose(1), inputsFor(), { 1100, 1400 });
        QTRY_COMPARE(short_.ready->size(), 1);
        short_.viewport->scrollToPage(1);
        QTest::qWait(ManuscriptViewport::kScrollMs + 50);
        QCOMPARE(short_.viewport->verticalScrollBar()->value(), 0);
    }

    void onlySheetsNearTheVisibleOnesAreBuilt()
    {
        const double pitch = 1000;
        // The viewport's top edge in page 49, its bottom edge in page 50.
        const auto range = CanvasSheetLayer::rangeFor(49.5 * pitch, 50.5 * pitch, pitch, 100, std::nullopt, true);
        QCOMPARE(range, (SheetRange { 25, 75 }));
        // Scrolling while the visible pages stay inside keeps it; leaving it moves it.
        QCOMPARE(CanvasSheetLayer::rangeFor(60.2 * pitch, 61.5 * pitch, pitch, 100, range, true), range);
        QCOMPARE(CanvasSheetLayer::rangeFor(80.2 * pitch, 81.5 * pitch, pitch, 100, range, true),
            (SheetRange { 56, 99 }));
        // When the scroll stops the range centres on the visible pages again.
        QCOMPARE(CanvasSheetLayer::rangeFor(60.2 * pitch, 61.5 * pitch, pitch, 100, range, false),
            (SheetRange { 36, 86 }));
        QCOMPARE(CanvasSheetLayer::rangeFor(0, 0.5 * pitch, pitch, 100, range, false), (SheetRange { 0, 25 }));

        QWidget host;
        CanvasSheetLayer layer(&host);
        const PageGeometry geometry = PageSetup().geometry();
        CanvasSheetLayer::Sheets sheets;
        sheets.pageCount = 100;
        sheets.geometry = geometry;
        sheets.firstPageNumber = 11;
        layer.setSheets(sheets);
        QCOMPARE(layer.builtPages().size(), 100);
        const double layerPitch = geometry.height() + geometry.pageGap();
        layer.setVisibleBand(49.5 * layerPitch, 50.5 * layerPitch, true);
        QCOMPARE(layer.builtPages().size(), 51);
        QCOMPARE(layer.builtPages().first()->pageNumber(), 11 + 25);
        QCOMPARE(layer.builtPages().last()->pageNumber(), 11 + 75);
        QVERIFY(std::abs(layer.builtPages().first()->y() - (25 * layerPitch - PageChrome::paperShadowReach())) <= 1);
    }

    // Typing that pushes a block onto the next page changes the page gaps; one undo takes back
    // the typing and the gaps together, and leaves nothing behind that only moves gaps.
    void anEditThatMovesThePageGapsUndoesInOneStep()
    {
        Canvas canvas(prose(12));
        QTRY_COMPARE(canvas.ready->size(), 1);
        const PageLayoutPlan before = canvas.manuscript->plan();
        const QString original = canvas.text().toPlainText();
        QVERIFY(before.pageCount() > 1);
        const QString lastOnFirst = before.blockIdsByPage().first().last();
        QCOMPARE(canvas.text().availableUndoSteps(), 0);

        RichEditorDocumentView *view = canvas.manuscript->documentView();
        view->setFocus();
        QTextCursor end(canvas.block(lastOnFirst));
        end.movePosition(QTextCursor::EndOfBlock);
        view->setTextCursor(end);
        // The next block did not fit below this one; as much text again cannot fit either. It is
        // typed letter by letter, and the canvas re-plans the pages between the letters.
        const QString typed = QStringLiteral(" ") + kSentence.repeated(3).trimmed();
        for (qsizetype i = 0; i < typed.size(); ++i) {
            sendManuscriptKey(view, 0, {}, QString(typed.at(i)));
            if (i % 16 == 0)
                QCoreApplication::processEvents();
        }
        QTRY_COMPARE(canvas.manuscript->plan().pageOf(lastOnFirst), 1);
        QVERIFY(canvas.manuscript->plan().spacerBefore() != before.spacerBefore());
        QTRY_VERIFY(canvas.ready->size() >= 2);

        sendManuscriptKey(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(canvas.text().toPlainText(), original);
        QCOMPARE(canvas.text().availableUndoSteps(), 0);
        const qsizetype readyBefore = canvas.ready->size();
        QTRY_COMPARE(canvas.manuscript->plan(), before);
        QTRY_COMPARE(canvas.ready->size(), readyBefore + 1);
        QCOMPARE(canvas.text().availableUndoSteps(), 0);
        // The gaps came back with the text: the second page starts at its sheet's top again.
        const QString secondPage = before.blockIdsByPage().at(1).first();
        QVERIFY(std::abs(canvas.textTop(secondPage)
                    - (canvas.manuscript->pitch() + canvas.manuscript->canvasGeometry().marginTop()))
            < 1.0);
        // Redo brings both back as well.
        sendManuscriptKey(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(canvas.manuscript->plan().pageOf(lastOnFirst), 1);
        QVERIFY(std::abs(canvas.textTop(lastOnFirst)
                    - (canvas.manuscript->pitch() + canvas.manuscript->canvasGeometry().marginTop()))
            < 1.0);
    }

    // Corrections of the open chapter cover the text they would change, on the sheet's colour;
    // those of other chapters are not drawn, and a tap opens the correction.
    void correctionsAreDrawnOverTheirBlocks()
    {
        QTemporaryDir folder;
        BookEdits edits { WorkspaceEditsStore(folder.path()) };
        edits.load();
        QTRY_VERIFY(edits.isLoaded());
        edits.add(BookEdit(QStringLiteral("e1"), QStringLiteral("ch"), BookEditKind::replace,
            QStringLiteral("долго стояла"), QStringLiteral("замерла"), QStringLiteral("Короче"), UtcTime()));
        edits.add(BookEdit(QStringLiteral("e2"), QStringLiteral("other"), BookEditKind::replace,
            QStringLiteral("Утро"), QStringLiteral("Вечер"), QString(), UtcTime(), QStringLiteral("p1")));
        edits.add(BookEdit(QStringLiteral("e3"), QStringLiteral("ch"), BookEditKind::append, QString(),
            kSentence.repeated(40).trimmed(), QString(), UtcTime(), QStringLiteral("p2")));

        QList<MorvaneBlock> blocks = prose(4).blocks();
        blocks[0] = MorvaneBlock(QStringLiteral("p0"), MorvaneBlockType::paragraph,
            { MorvaneTextRun(QStringLiteral("Она ")),
                MorvaneTextRun(QStringLiteral("долго стояла"), { QStringLiteral("edit:e1") }),
                MorvaneTextRun(QStringLiteral(" у окна.")) },
            MorvaneMetadata(Json::object()));
        PaginatedManuscriptInputs inputs = inputsFor();
        inputs.edits = &edits;
        inputs.chapterId = QStringLiteral("ch");
        inputs.appearance = DocumentAppearance().withPageTone(PageTone::cream);
        Canvas canvas(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks), inputs);
        QList<QString> tapped;
        QObject::connect(canvas.manuscript, &PaginatedManuscript::editTapped,
            [&tapped](const QString &id, const QPoint &) { tapped.append(id); });
        canvas.manuscript->setInputs(canvas.manuscript->inputs());
        QTRY_COMPARE(canvas.ready->size(), 1);

        const auto &placements = canvas.manuscript->corrections()->placements();
        QCOMPARE(QSet<QString>(placements.keyBegin(), placements.keyEnd()),
            (QSet<QString> { QStringLiteral("e1"), QStringLiteral("e3") }));
        QCOMPARE(placements.value(QStringLiteral("e1")).projection,
            (BookEditProjection { QStringLiteral("Она "), QStringLiteral("замерла"), QStringLiteral(" у окна.") }));
        QVERIFY(std::abs(placements.value(QStringLiteral("e3")).top
                    - (canvas.textTop(QStringLiteral("p2")) - canvas.manuscript->canvasGeometry().marginTop()))
            < 1.0);

        CanvasCorrectionCard *short_ = canvas.manuscript->findChild<CanvasCorrectionCard *>(QStringLiteral("page-edit-e1"));
        CanvasCorrectionCard *long_ = canvas.manuscript->findChild<CanvasCorrectionCard *>(QStringLiteral("page-edit-e3"));
        QVERIFY(short_ && long_);
        QCOMPARE(cardsOf(*canvas.manuscript).size(), 2);
        QVERIFY(!short_->isTruncated());
        QCOMPARE(short_->shownLines(), QStringList { QStringLiteral("Она замерла у окна.") });
        // Forty sentences do not fit in what is left of the page: cut with an ellipsis, and the
        // strip says where the rest is; the card ends at the page's text area.
        QVERIFY(long_->isTruncated());
        QVERIFY(long_->shownLines().last().endsWith(QChar(0x2026)));
        const CanvasCorrectionPlacement placed = placements.value(QStringLiteral("e3"));
        QVERIFY(long_->cardHeight() <= placed.room + 0.01);
        QVERIFY(long_->cardHeight() >= placed.room - CanvasCorrectionCard::kStripHeight - 20.5 * 1.64);
        // The card hides the text under it with the cream of the sheet.
        const QImage card = short_->grab().toImage();
        QCOMPARE(card.pixelColor(card.width() - 2, card.height() / 2).rgb(), PageChrome::kCreamPage.rgb());
        save(canvas.window, QStringLiteral("canvas-corrections"));

        QTest::mouseClick(short_, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(tapped, QList<QString> { QStringLiteral("e1") });

        // A correction taken back leaves the text; one for a block that is gone is not drawn.
        edits.remove(QStringLiteral("e1"));
        QTRY_VERIFY(!canvas.manuscript->findChild<CanvasCorrectionCard *>(QStringLiteral("page-edit-e1")));
        edits.add(BookEdit(QStringLiteral("e4"), QStringLiteral("ch"), BookEditKind::append, QString(),
            QStringLiteral("Ещё."), QString(), UtcTime(), QStringLiteral("gone")));
        QTest::qWait(20);
        QVERIFY(!canvas.manuscript->corrections()->placements().contains(QStringLiteral("e4")));
    }

    void aRevealReportsTheAnchorUnderItsText()
    {
        QList<MorvaneBlock> blocks = prose(2).blocks();
        blocks[1] = MorvaneBlock(QStringLiteral("p1"), MorvaneBlockType::paragraph,
            { MorvaneTextRun(QStringLiteral("Ночью ")),
                MorvaneTextRun(QStringLiteral("шёл дождь"), { QStringLiteral("note:n1") }),
                MorvaneTextRun(QStringLiteral(".")) },
            MorvaneMetadata(Json::object()));
        Canvas canvas(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks));
        QTRY_COMPARE(canvas.ready->size(), 1);
        QSignalSpy notes(canvas.manuscript, &PaginatedManuscript::noteTapped);
        canvas.manuscript->revealNote(QStringLiteral("n1"));
        canvas.manuscript->revealNote(QStringLiteral("missing"));
        QTRY_COMPARE(notes.size(), 1);
        QCOMPARE(notes.first().first().toString(), QStringLiteral("n1"));
        RichEditorDocumentView *view = canvas.manuscript->documentView();
        QTextCursor start(canvas.block(QStringLiteral("p1")));
        start.setPosition(start.position() + 6);
        const QRect word = view->cursorRect(start);
        QCOMPARE(notes.first().at(1).toPoint(),
            view->viewport()->mapToGlobal(QPoint(word.left(), word.bottom())) + QPoint(0, 6));
        QTest::qWait(PaginatedManuscript::kRevealDelayMs + 50);
        QCOMPARE(notes.size(), 1);
    }

    // The caret stays between 92 px from the top and 88 px from the bottom of the viewport: a
    // caret inside that band scrolls nothing, one below it scrolls just enough.
    void theCaretIsKeptInView()
    {
        Canvas canvas(prose(40));
        QTRY_COMPARE(canvas.ready->size(), 1);
        QScrollBar *bar = canvas.viewport->verticalScrollBar();
        QWidget *port = canvas.viewport->viewport();
        const int height = port->height();
        canvas.viewport->keepCaretVisible(QRect(port->mapToGlobal(QPoint(300, 92)), QSize(2, height - 92 - 88)));
        QTest::qWait(ManuscriptViewport::kCaretMs + 50);
        QCOMPARE(bar->value(), 0);

        // A caret placed on the fourth page is brought up to the band's lower edge.
        RichEditorDocumentView *view = canvas.manuscript->documentView();
        view->setFocus();
        const QString onFourth = canvas.manuscript->plan().blockIdsByPage().at(3).first();
        QTextCursor there(canvas.block(onFourth));
        view->setTextCursor(there);
        QTRY_VERIFY(bar->value() > 0);
        QTRY_VERIFY(std::abs(view->viewport()->mapTo(port, view->cursorRect().bottomLeft()).y()
                        - (height - ManuscriptViewport::kCaretBottomBand)) <= 2);
        // Back at the chapter's start the caret is brought down to 92 px from the top.
        view->setTextCursor(QTextCursor(canvas.block(QStringLiteral("p0"))));
        QTRY_VERIFY(std::abs(view->viewport()->mapTo(port, view->cursorRect().topLeft()).y()
                        - ManuscriptViewport::kCaretTopBand) <= 2);
    }

    void sheetsFollowTheCanvasMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("boundaries");
        QTest::addColumn<bool>("framed");
        QTest::newRow("classic") << int(CanvasMode::classic) << true << true;
        QTest::newRow("classic without boundaries") << int(CanvasMode::classic) << false << false;
        QTest::newRow("continuous") << int(CanvasMode::continuous) << true << false;
    }
    void sheetsFollowTheCanvasMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, boundaries);
        QFETCH(bool, framed);
        QWidget host;
        host.resize(1000, 1300);
        host.setAutoFillBackground(true);
        QPalette ground = host.palette();
        ground.setColor(QPalette::Window, Qt::black);
        host.setPalette(ground);
        CanvasSheetLayer layer(&host);
        layer.setGeometry(host.rect());
        CanvasSheetLayer::Sheets sheets;
        sheets.geometry = geometryForCanvas(PageSetup().geometry(),
            DocumentAppearance().withCanvasMode(CanvasMode(mode)));
        sheets.appearance = DocumentAppearance().withCanvasMode(CanvasMode(mode)).withShowPageBoundaries(boundaries);
        sheets.origin = QPointF(60, 60);
        layer.setSheets(sheets);
        const QImage image = host.grab().toImage();
        const QColor paper = PageChrome::kWhitePage;
        // The corner is rounded off only in the classic mode; the shadow shows below a framed
        // sheet only; the continuous sheet ends in a hairline.
        QCOMPARE(image.pixelColor(60, 60).rgb() == paper.rgb(), mode == int(CanvasMode::continuous));
        QCOMPARE(image.pixelColor(400, 61 + int(sheets.geometry.height()) + 6).rgb() != QColor(Qt::black).rgb(), framed);
        // The last whole row of the sheet carries the border's grey, blended with the paper.
        const QColor lastRow = image.pixelColor(400, int(60 + sheets.geometry.height()) - 1);
        const bool hairline = qGray(lastRow.rgb()) < qGray(paper.rgb()) - 8;
        QCOMPARE(hairline, mode == int(CanvasMode::continuous) || framed);
    }

    // The text view is as tall as the chapter, so scrolling and paging belong to the viewport:
    // the wheel over the text scrolls it, and Page Down moves the caret one screen down.
    void theWheelAndPageKeysMoveThroughThePages()
    {
        Canvas canvas(prose(40));
        QTRY_COMPARE(canvas.ready->size(), 1);
        QScrollBar *bar = canvas.viewport->verticalScrollBar();
        RichEditorDocumentView *view = canvas.manuscript->documentView();
        const QPoint inText(200, 200);
        QWheelEvent wheel(inText, view->viewport()->mapToGlobal(inText), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(bar->value() > 0);

        bar->setValue(0);
        view->setFocus();
        view->setTextCursor(QTextCursor(canvas.block(QStringLiteral("p0"))));
        const int before = view->textCursor().position();
        sendManuscriptKey(view, Qt::Key_PageDown, Qt::NoModifier);
        const int after = view->textCursor().position();
        QVERIFY(after > before);
        QVERIFY(after < canvas.text().characterCount() / 3);
        QTRY_VERIFY(bar->value() > 0);
        sendManuscriptKey(view, Qt::Key_PageUp, Qt::ShiftModifier);
        QVERIFY(view->textCursor().hasSelection());
        QVERIFY(view->textCursor().position() < after);
    }

    // Outside the text the sheet still answers: a tap in the margin puts the caret into the
    // nearest text, on the line beside it.
    void aTapInTheMarginPlacesTheCaretBeside()
    {
        Canvas canvas(prose(6));
        QTRY_COMPARE(canvas.ready->size(), 1);
        RichEditorDocumentView *view = canvas.manuscript->documentView();
        const QTextBlock target = canvas.block(QStringLiteral("p2"));
        QTextCursor atTarget(target);
        const QPoint line = view->viewport()->mapTo(canvas.manuscript, view->cursorRect(atTarget).center());
        QTest::mouseClick(canvas.manuscript, Qt::LeftButton, {},
            QPoint(canvas.manuscript->sheetOrigin().x() + 20, line.y()));
        QCOMPARE(view->textCursor().block().blockNumber(), target.blockNumber());
        QCOMPARE(view->textCursor().positionInBlock(), 0);
        QCOMPARE(RichEditorSession::blockIdOf(canvas.session.cursor().block()), QStringLiteral("p2"));
    }
};

MORVANE_TEST(TestPaginatedManuscript)
#include "tst_paginated_manuscript.moc"
