// The book as one canvas in the assembled workspace: scrolling across chapter boundaries with the
// wheel, a page moved into another chapter, a changed page chosen in the list, and the structure
// following a jump of the view.
#include "app/morvane_book_sections.h"
#include "core/base/background.h"
#include "features/ai/infrastructure/book_session_history_service.h"
#include "features/ai/infrastructure/book_session_structure_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/navigation_list_view.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "scripted_repository.h"
#include "structure_clicks.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

const QStringList kSentences {
    QStringLiteral("Дождь шёл всю ночь, и к утру сад стоял тяжёлый, мокрый, притихший."),
    QStringLiteral("Она долго смотрела в окно, не решаясь открыть письмо, лежавшее на столе."),
    QStringLiteral("В доме пахло яблоками и старыми книгами, которые никто не читал годами."),
    QStringLiteral("Отец говорил, что калитку надо починить, но руки до неё так и не дошли."),
    QStringLiteral("Под вечер с реки потянуло холодом, и в соседних окнах зажглись лампы."),
};

// A paragraph of a few sentences, different for every chapter and paragraph.
QString paragraph(int chapter, int index)
{
    QStringList sentences;
    for (int i = 0; i < 6; ++i)
        sentences.append(kSentences.at((chapter + index + i) % kSentences.size()));
    return sentences.join(u' ');
}

MorvaneDocument longChapter(int number, int paragraphs)
{
    const QString id = QStringLiteral("c%1").arg(number);
    QList<MorvaneBlock> blocks;
    for (int i = 1; i <= paragraphs; ++i) {
        blocks.append(MorvaneBlock::plain(QStringLiteral("%1-b%2").arg(id).arg(i),
            MorvaneBlockType::paragraph, paragraph(number, i)));
    }
    return MorvaneDocument(id, QStringLiteral("Глава ") + id, blocks);
}

// What lies under the pointer: the book page and the block, and where that block's top is.
struct Pointed
{
    int bookPage = 0;
    QString blockId;
    double blockTop = 0;
    // Within a pixel: a sheet drawn as a preview and as the open chapter rounds its lines alike
    // only to a fraction of one.
    bool operator==(const Pointed &other) const
    {
        return bookPage == other.bookPage && blockId == other.blockId
            && std::abs(blockTop - other.blockTop) < 1;
    }
};

char *toString(const Pointed &pointed)
{
    return QTest::toString(QStringLiteral("page %1, %2 at %3")
                               .arg(pointed.bookPage)
                               .arg(pointed.blockId)
                               .arg(pointed.blockTop));
}

struct CanvasBookFixture
{
    // Three chapters of several pages each.
    explicit CanvasBookFixture(int paragraphs = 14)
        : book(
            { longChapter(1, paragraphs), longChapter(2, paragraphs), longChapter(3, paragraphs) })
        , repository(book.repository())
    {
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &repository;
        inputs.sections = morvaneBookSections();
        inputs.leave = [](const QString &) {};
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1300, 860);
        screen->show();
        QApplication::setActiveWindow(screen.get());
    }

    void revealed() const
    {
        QTRY_VERIFY(screen->isRevealed());
        QTRY_VERIFY(
            pagination().pageCounts().size() == 3 && !pagination().pageStructure().isEmpty());
    }
    BookSession &session() const { return *screen->state().bookSession(); }
    WorkspacePagination &pagination() const { return screen->state().pagination(); }
    VirtualizedDocumentEditor &editor() const { return *screen->pageEditor(); }
    const CanvasSlots &canvas() const { return editor().canvasSlots(); }
    // Where the author holds the pointer: on the reading line of the page in the middle.
    QPoint pointer() const
    {
        QWidget *viewport = editor().viewport();
        return QPoint(viewport->width() / 2, int(viewport->height() * CanvasSlots::kReadingLine));
    }
    double offset() const { return editor().verticalScrollBar()->value(); }
    // The chapter the canvas rests on: the one the editor asks to open once the wheel stops.
    QString restingChapter() const
    {
        const int slot = canvas().restingSlotAt(offset(), editor().viewport()->height());
        return canvas().chapterIdOfSlot(slot).value_or(session().openChapterId());
    }
    Pointed pointed() const
    {
        Pointed result;
        result.bookPage
            = canvas().pageNumberOf(canvas().slotAtY(offset() + pointer().y())).value_or(0);
        QString key = editor().keyAt(pointer());
        if (const auto rect = editor().rectOf(key))
            result.blockTop = rect->top();
        key.remove(QStringLiteral("virtual-block-")).remove(QStringLiteral("preview-block-"));
        result.blockId = key;
        return result;
    }
    // One notch of the wheel over the text, down for a positive count.
    void wheel(int notchesDown) const
    {
        QWidget *viewport = editor().viewport();
        QWheelEvent event(pointer(), viewport->mapToGlobal(pointer()), QPoint(),
            QPoint(0, -120 * notchesDown), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    // Every piece of work the last change scheduled for the coming turns has run.
    static void settle(QObject *context)
    {
        for (int turn = 0; turn < 3; ++turn) {
            bool done = false;
            afterPostedEvents(context, [&done] { done = true; });
            QTRY_VERIFY(done);
        }
    }
    // A click on a part of the structure list's rows ("chapter-tile-c2", "page-tile-3", ...);
    // false when the list shows no such part.
    bool clickInNavigation(const QString &key) const
    {
        return test::clickInStructure(*screen, key);
    }
    // Letters as a keyboard sends them, to whatever has the keyboard.
    static void type(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
    }
    // Opens the menu of a row of the structure (its button shows while the pointer is over the
    // row) and chooses the item.
    bool chooseInRowMenu(const QString &row, const QString &menu, const QString &item) const
    {
        return test::chooseInRowMenu(*screen, row, menu, item);
    }
    QVariantAnimation &scrolling() const { return *editor().findChild<QVariantAnimation *>(); }
    // The book page at the top of the view, when the view rests on a page's top.
    std::optional<int> pageAtTop() const
    {
        const int slot = canvas().visibleSlotAt(offset());
        if (std::abs(offset() - std::ceil(canvas().offsetOfSlot(slot - 1))) > 1)
            return std::nullopt;
        return slot;
    }
    // How many sheets of the canvas hold the block.
    int sheetsHolding(const QString &blockId) const
    {
        int sheets = 0;
        for (const auto *chapters :
            { &editor().settings().chaptersBefore, &editor().settings().chaptersAfter }) {
            for (const BookCanvasChapter &chapter : *chapters) {
                for (const QList<MorvaneBlock> &page : chapter.pages) {
                    for (const MorvaneBlock &block : page)
                        sheets += block.id() == blockId ? 1 : 0;
                }
            }
        }
        for (const QStringList &page : editor().pages())
            sheets += page.count(blockId);
        return sheets;
    }

    test::ProjectBookFixture book;
    test::ScriptedRepository repository;
    std::unique_ptr<WorkspaceScreen> screen;
};

} // namespace

class TestWorkspaceScreenCanvas : public QObject
{
    Q_OBJECT

private slots:
    // Down from the last page of chapter 1 through every chapter and back up: each chapter the
    // wheel reaches opens, and the page and the line under the pointer stay where they were.
    void theWheelReachesEveryChapterAndKeepsThePageUnderThePointer()
    {
        CanvasBookFixture f;
        f.revealed();
        QVERIFY(f.pagination().pageCounts().value(QStringLiteral("c1")) >= 3);
        QVERIFY(f.pagination().pageCounts().value(QStringLiteral("c2")) >= 3);
        QCOMPARE(f.canvas().slotsBefore(), 0);
        // The last page of chapter 1, at the viewport's top.
        f.editor().verticalScrollBar()->setValue(
            qRound(f.canvas().offsetOfSlot(f.canvas().openPageCount() - 1)));
        CanvasBookFixture::settle(&f.editor());

        const QList<QPair<QString, int>> route { { QStringLiteral("c2"), 1 },
            { QStringLiteral("c3"), 1 }, { QStringLiteral("c2"), -1 },
            { QStringLiteral("c1"), -1 } };
        for (const auto &[chapter, direction] : route) {
            for (int notch = 0; notch < 200 && f.restingChapter() != chapter; ++notch)
                f.wheel(direction);
            // On a line of text, not in the gap between two sheets.
            for (int notch = 0;
                 notch < 10 && !f.editor().keyAt(f.pointer()).contains(u'-' + chapter + u'-');
                 ++notch)
                f.wheel(direction);
            QCOMPARE(f.restingChapter(), chapter);
            const Pointed before = f.pointed();
            QVERIFY2(before.blockId.startsWith(chapter + u'-'), qPrintable(before.blockId));
            QTRY_COMPARE(f.session().openChapterId(), chapter);
            QTRY_COMPARE(f.editor().controller(), f.session().documentController());
            QTRY_VERIFY(!f.pagination().pageStructure().isEmpty());
            CanvasBookFixture::settle(&f.editor());
            QCOMPARE(f.pointed(), before);
            QCOMPARE(f.session().openChapterId(), chapter);
            // The navigation marks the page the author reads.
            const auto located
                = f.pagination().snapshot()->locate(f.canvas().visibleSlotAt(f.offset()));
            QVERIFY(located);
            if (located->chapterId == chapter)
                QTRY_COMPARE(f.pagination().selectedPage(), located->page);
        }
    }

    // A changed page of another chapter chosen in the changes list is shown from its top.
    void aChangedPageOfAnotherChapterIsShownFromItsTop()
    {
        CanvasBookFixture f;
        f.revealed();
        const int first = f.pagination().snapshot()->firstPageOf(QStringLiteral("c3"));
        // Reading the chapter takes longer than the canvas needs to get there.
        f.repository.hold(QStringLiteral("readChapter"));
        f.pagination().openChapterPage(QStringLiteral("c3"), 1);
        QTRY_COMPARE(f.offset(), qRound(f.canvas().offsetOfSlot(first)));
        f.repository.release(QStringLiteral("readChapter"));
        QTRY_COMPARE(f.session().openChapterId(), QStringLiteral("c3"));
        QTRY_VERIFY(!f.pagination().pageStructure().isEmpty());
        QTRY_VERIFY(!f.pagination().pendingPage());
        CanvasBookFixture::settle(&f.editor());
        QCOMPARE(f.canvas().visibleSlotAt(f.offset()), first + 1);
        QCOMPARE(f.offset(), qRound(f.canvas().offsetOfSlot(first)));
        QCOMPARE(f.pagination().selectedPage(), 2);
    }

    // The page moved to another chapter leaves the one it was in: it is on one sheet only, the
    // book keeps its number of pages, and the author is shown the page where it now is.
    void aPageMovedToAnotherChapterIsShownOnceWhereItWent()
    {
        CanvasBookFixture f;
        f.revealed();
        const int total = f.pagination().snapshot()->totalPages();
        const int sourcePages = f.pagination().pageCounts().value(QStringLiteral("c1"));
        const QStringList moved = f.pagination().pageStructure().at(1);
        QVERIFY(!moved.isEmpty());
        QVERIFY(resultOf(f.pagination().movePageToChapter(1, QStringLiteral("c2"))));
        QCOMPARE(f.session().openChapterId(), QStringLiteral("c2"));
        QTRY_VERIFY(f.editor().pages().constLast().contains(moved.constLast()));
        QTRY_VERIFY(!f.pagination().pendingBlock() && !f.pagination().pendingPage());
        CanvasBookFixture::settle(&f.editor());

        for (const QString &blockId : moved)
            QCOMPARE(f.sheetsHolding(blockId), 1);
        QCOMPARE(f.pagination().pageCounts().value(QStringLiteral("c1")), sourcePages - 1);
        QCOMPARE(f.pagination().snapshot()->totalPages(), total);
        QCOMPARE(f.screen->navigation()->selectedPage(), f.pagination().selectedPage());
        // The page that holds the moved text is the one on screen and selected.
        const int page = f.pagination().selectedPage();
        QVERIFY(f.editor().pages().at(page - 1).contains(moved.constFirst())
            || (page > 1 && f.editor().pages().at(page - 2).contains(moved.constFirst())));
        QVERIFY(f.editor().rectOf(QStringLiteral("virtual-block-") + moved.constFirst()));
    }

    // Letters typed right after a click on a chapter go into it, and the view still ends at the
    // chapter's top: the caret they bring into view is there already.
    void aChapterClickedAndTypedIntoAtOnceIsShownFromItsTop()
    {
        CanvasBookFixture f;
        f.revealed();
        const int first = f.pagination().snapshot()->firstPageOf(QStringLiteral("c2"));
        QVERIFY(first > 2);
        QVERIFY(f.clickInNavigation(QStringLiteral("chapter-tile-c2")));
        // The chapter opens, and the letters land, while the view is still on its way.
        QCOMPARE(f.scrolling().state(), QAbstractAnimation::Running);
        f.scrolling().setDuration(600000);
        CanvasBookFixture::type(QStringLiteral("Ночь "));
        QTRY_COMPARE(f.session().documentController()->blocks().constFirst().text().left(5),
            QStringLiteral("Ночь "));
        QCOMPARE(f.session().openChapterId(), QStringLiteral("c2"));
        f.scrolling().setDuration(1);
        QTRY_COMPARE(f.scrolling().state(), QAbstractAnimation::Stopped);
        CanvasBookFixture::settle(&f.editor());
        QCOMPARE(f.pageAtTop(), std::optional(first));
        QCOMPARE(f.pagination().selectedPage(), 1);
    }

    // Letters typed while the structure has the keyboard go to the page the author chose there,
    // and the view stays on it; a page chosen through its menu (its history, a version saved at
    // it) is brought into view and written on the same way. The caret was on page 1.
    void lettersGoToThePageChosenInTheStructure_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("page");
        QTest::newRow("a page clicked") << QStringLiteral("page-tile-3") << 3;
        QTest::newRow("a version saved at a page") << QStringLiteral("milestone-page-4") << 4;
        QTest::newRow("a page's history") << QStringLiteral("history-page-4") << 4;
    }
    void lettersGoToThePageChosenInTheStructure()
    {
        QFETCH(QString, choice);
        QFETCH(int, page);
        CanvasBookFixture f(20);
        f.revealed();
        MorvaneEditorController &text = *f.session().documentController();
        QTRY_VERIFY(text.selection());
        const QString caretBlock = text.selection()->extentBlockId();
        QVERIFY(f.pagination().pageStructure().constFirst().contains(caretBlock));
        const QString caretText = text.blockAt(text.indexOfBlock(caretBlock)).text();
        QVERIFY(f.pagination().pageStructure().size() > page);

        if (choice.startsWith(u"page-tile-")) {
            QVERIFY(f.clickInNavigation(choice));
        } else {
            QVERIFY(f.chooseInRowMenu(
                QStringLiteral("page-tile-4"), QStringLiteral("page-menu-4"), choice));
        }
        if (choice.startsWith(u"milestone-")) {
            QLineEdit *name = nullptr;
            QTRY_VERIFY((name = f.screen->window()->findChild<QLineEdit *>("version-name")));
            name->setText(QStringLiteral("Черновик"));
            auto *confirm
                = f.screen->window()->findChild<QAbstractButton *>("confirm-save-version");
            QVERIFY(confirm);
            QTest::mouseClick(confirm, Qt::LeftButton);
            QTRY_VERIFY(!f.screen->window()->findChild<QLineEdit *>("version-name"));
        }
        QTRY_VERIFY(!f.pagination().pendingPage());
        QTRY_COMPARE(f.scrolling().state(), QAbstractAnimation::Stopped);
        CanvasBookFixture::settle(&f.editor());
        const int shown = f.pagination().firstPageOfOpenChapter() + page - 1;
        QCOMPARE(f.pageAtTop(), std::optional(shown));
        QCOMPARE(f.pagination().selectedPage(), page);

        // The structure has the keyboard, and the author moves in it before writing.
        QApplication::setActiveWindow(f.screen.get());
        NavigationListView *list = f.screen->navigation()->chapterList();
        list->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Down);
        CanvasBookFixture::type(QStringLiteral("Ночь "));
        const QString first = f.pagination().pageStructure().at(page - 1).constFirst();
        QTRY_COMPARE(
            text.blockAt(text.indexOfBlock(first)).text().left(5), QStringLiteral("Ночь "));
        QCOMPARE(text.blockAt(text.indexOfBlock(caretBlock)).text(), caretText);
        QTRY_COMPARE(f.scrolling().state(), QAbstractAnimation::Stopped);
        CanvasBookFixture::settle(&f.editor());
        QCOMPARE(f.pageAtTop(), std::optional(shown));
    }

    // However the open chapter changes (the agent's tools go straight to the book), the view
    // ends on it: a chapter opened, made or left for its neighbour from its first page, a page
    // moved into a chapter where it now is; a chapter moved or a book restored keeps the view on
    // the chapter still open.
    void theViewFollowsEveryChangeOfTheOpenChapter_data()
    {
        QTest::addColumn<QString>("operation");
        // The chapter the author reads when the change comes.
        QTest::addColumn<QString>("reading");
        // Paragraphs in each chapter: 14 make several pages, 1 makes one.
        QTest::addColumn<int>("paragraphs");
        QTest::newRow("opened") << QStringLiteral("open") << QStringLiteral("c1") << 14;
        QTest::newRow("created") << QStringLiteral("create") << QStringLiteral("c1") << 14;
        QTest::newRow("deleted, the one before opens")
            << QStringLiteral("delete") << QStringLiteral("c3") << 14;
        QTest::newRow("deleted, the next one takes its place")
            << QStringLiteral("delete") << QStringLiteral("c2") << 14;
        // The last page of the book goes from under the view, and the view falls back onto the
        // one-page chapter before, showing only its lower part.
        QTest::newRow("deleted at the end, one page before")
            << QStringLiteral("delete") << QStringLiteral("c3") << 1;
        QTest::newRow("deleted from the structure at the end, one page before")
            << QStringLiteral("delete from the structure") << QStringLiteral("c3") << 1;
        QTest::newRow("a page moved into another chapter")
            << QStringLiteral("move page") << QStringLiteral("c1") << 14;
        // Chapter 1 ends with the moved page where chapter 2 began, under the view.
        QTest::newRow("a page moved into the chapter before")
            << QStringLiteral("move page") << QStringLiteral("c2") << 14;
        QTest::newRow("moved to the end") << QStringLiteral("move") << QStringLiteral("c1") << 14;
        QTest::newRow("the book restored")
            << QStringLiteral("restore") << QStringLiteral("c3") << 14;
        // The restored book is measured anew on workers while the session is still ending the
        // restore; on a busy machine the measurement can land before the session tells its change.
        QTest::newRow("the book restored, measured before the session tells it")
            << QStringLiteral("restore, measured first") << QStringLiteral("c3") << 14;
    }
    void theViewFollowsEveryChangeOfTheOpenChapter()
    {
        QFETCH(QString, operation);
        QFETCH(QString, reading);
        QFETCH(int, paragraphs);
        CanvasBookFixture f(paragraphs);
        f.revealed();
        BookSessionStructureService structure(f.session());
        BookSessionHistoryService history(f.session(), f.repository, nullptr);
        const auto settled = [&f] {
            QTRY_VERIFY(!f.session().isBusy() && !f.session().requestedChapterId());
            QTRY_COMPARE(f.editor().controller(), f.session().documentController());
            QTRY_VERIFY(!f.pagination().pageStructure().isEmpty());
            QTRY_VERIFY(!f.pagination().pendingPage() && !f.pagination().pendingBlock());
            QTRY_COMPARE(f.scrolling().state(), QAbstractAnimation::Stopped);
            CanvasBookFixture::settle(&f.editor());
        };
        if (reading != f.session().openChapterId()) {
            f.pagination().selectChapter(reading);
            QTRY_COMPARE(f.session().openChapterId(), reading);
            settled();
            QCOMPARE(f.restingChapter(), reading);
        }
        const QString snapshot
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        const double placeInChapter
            = f.offset() - f.canvas().offsetOfSlot(f.pagination().firstPageOfOpenChapter() - 1);
        // The block the view must end on: none for the open chapter's first page.
        std::optional<QString> shownBlock;
        if (operation == u"open") {
            resultOf(f.session().openChapter(QStringLiteral("c3")));
        } else if (operation == u"create") {
            QVERIFY(resultOf(structure.createChapter(QStringLiteral("Новая"))).success);
        } else if (operation.startsWith(u"delete")) {
            if (operation == u"delete")
                QVERIFY(resultOf(structure.deleteChapter(reading)).success);
            else
                resultOf(f.pagination().deleteChapter(reading));
            QCOMPARE(f.session().openChapterId(),
                reading == u"c3" ? QStringLiteral("c2") : QStringLiteral("c3"));
        } else if (operation == u"move page") {
            const QStringList page = f.pagination().pageStructure().at(1);
            const QString target = reading == u"c1" ? QStringLiteral("c3") : QStringLiteral("c1");
            QVERIFY(resultOf(f.session().movePageToChapter(page, target)));
            shownBlock = page.constFirst();
        } else if (operation == u"move") {
            QVERIFY(resultOf(structure.moveChapter(QStringLiteral("c1"), 2)).success);
        } else if (operation.startsWith(u"restore")) {
            QVERIFY(resultOf(f.session().moveChapter(QStringLiteral("c3"), 0)));
            settled();
            QCOMPARE(f.restingChapter(), QStringLiteral("c3"));
            // The session tells its change only once every listener of the reopening has
            // returned: this one, heard after the screen's, holds it until the new measurement
            // of the book has reached the pagination, and until a chapter the page editor was
            // handed meanwhile has reported its pages there.
            bool measuredFirst = false;
            QObject reopening;
            // Counted from before the restore: on a busy machine the restored chapter can be
            // measured and reported in a turn before the session tells of the reopening.
            const int revision = f.pagination().revision();
            const MorvaneEditorController *reportedFor = nullptr;
            QObject reports;
            QObject::connect(&f.editor(), &VirtualizedDocumentEditor::pageStructureChanged,
                &reports, [&] { reportedFor = f.editor().controller(); });
            if (operation.endsWith(u"measured first")) {
                QObject::connect(&f.session(), &BookSession::bookReopened, &reopening,
                    [&f, &measuredFirst, &reportedFor, revision] {
                        const MorvaneEditorController *restored = f.session().documentController();
                        // The measurement runs on lowered workers, which a busy machine leaves
                        // waiting for long: waited for as long as it takes.
                        test::waitUntil([&] { return f.pagination().revision() > revision; });
                        test::waitUntil([&] {
                            return f.editor().controller() != restored || reportedFor == restored;
                        });
                        CanvasBookFixture::settle(&f.editor());
                        measuredFirst = true;
                    });
            }
            QVERIFY(resultOf(history.restoreBook(snapshot)).success);
            QCOMPARE(measuredFirst, operation.endsWith(u"measured first"));
            QCOMPARE(f.session().outline().chapters().constLast().id(), QStringLiteral("c3"));
        }
        settled();
        const QString open = f.session().openChapterId();
        QCOMPARE(f.restingChapter(), open);
        const int page = shownBlock ? f.pagination().bookPageOfBlock(*shownBlock).value_or(-1)
                                    : f.pagination().firstPageOfOpenChapter();
        if (operation == u"move") {
            // The same line of the chapter stays where it was.
            QVERIFY(std::abs(f.offset() - f.canvas().offsetOfSlot(page - 1) - placeInChapter) < 1);
            return;
        }
        QCOMPARE(f.pageAtTop(), std::optional(page));
        QCOMPARE(f.pagination().selectedPage(), page - f.pagination().firstPageOfOpenChapter() + 1);
        QCOMPARE(f.pagination().expandedChapterId(), std::optional(open));
    }

    // A restore rewrites every chapter: the book is numbered as restored, a chapter it brought
    // back with its own pages, not the one page of a chapter never counted.
    void aRestoredBookIsNumberedAsRestored()
    {
        CanvasBookFixture f;
        f.revealed();
        const int pagesOfTwo = f.pagination().pageCounts().value(QStringLiteral("c2"));
        QVERIFY(pagesOfTwo >= 3);
        const int total = f.pagination().snapshot()->totalPages();
        const QString snapshot
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        resultOf(f.pagination().deleteChapter(QStringLiteral("c2")));
        QTRY_COMPARE(f.pagination().snapshot()->totalPages(), total - pagesOfTwo);

        BookSessionHistoryService history(f.session(), f.repository, nullptr);
        QVERIFY(resultOf(history.restoreBook(snapshot)).success);
        QTRY_COMPARE(f.pagination().pageCounts().value(QStringLiteral("c2")), pagesOfTwo);
        QCOMPARE(f.pagination().snapshot()->totalPages(), total);
    }

    // A chapter restored while another one is open is drawn and numbered with its restored text.
    void aChapterRestoredBesideTheOpenOneIsDrawnAsRestored()
    {
        CanvasBookFixture f;
        f.revealed();
        const int pagesOfThree = f.pagination().pageCounts().value(QStringLiteral("c3"));
        QVERIFY(pagesOfThree >= 3);
        const QString snapshot
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();
        // Chapter 3's last page goes to chapter 2, and the author goes back to chapter 1.
        f.pagination().selectChapter(QStringLiteral("c3"));
        QTRY_COMPARE(f.session().openChapterId(), QStringLiteral("c3"));
        QTRY_COMPARE(f.editor().controller(), f.session().documentController());
        QTRY_COMPARE(f.pagination().pageStructure().size(), pagesOfThree);
        QVERIFY(resultOf(f.session().movePageToChapter(
            f.pagination().pageStructure().constLast(), QStringLiteral("c2"))));
        f.pagination().selectChapter(QStringLiteral("c1"));
        QTRY_COMPARE(f.session().openChapterId(), QStringLiteral("c1"));
        QTRY_COMPARE(f.pagination().pageCounts().value(QStringLiteral("c3")), pagesOfThree - 1);

        BookSessionHistoryService history(f.session(), f.repository, nullptr);
        QVERIFY(resultOf(history.restoreChapter(QStringLiteral("c3"), snapshot)).success);
        QTRY_COMPARE(f.pagination().pageCounts().value(QStringLiteral("c3")), pagesOfThree);
        const ChapterPagePlan plan = f.pagination().pagePlans().value(QStringLiteral("c3"));
        QCOMPARE(plan.size(), pagesOfThree);
        QCOMPARE(plan.constLast().constLast().id(), QStringLiteral("c3-b14"));
    }

    // A short chapter at the end of the book cannot come to the top of the view: the canvas stops
    // with the chapter above under the reading line, and the chapter the author chose stays open.
    void aChapterChosenNearTheEndStaysOpen()
    {
        CanvasBookFixture f(2);
        // A tall window: the last page, at the bottom of the canvas, stays below its reading line.
        f.screen->resize(1300, 2000);
        f.revealed();
        f.editor().setQuietInterval(0);
        f.pagination().setQuietActivationInterval(0ms);
        QSignalSpy quiet(&f.editor(), &VirtualizedDocumentEditor::activateChapterWhenQuiet);
        f.pagination().selectChapter(QStringLiteral("c3"));
        QTRY_COMPARE(f.session().openChapterId(), QStringLiteral("c3"));
        const auto *animation = f.editor().findChild<QVariantAnimation *>();
        QVERIFY(animation);
        QTRY_COMPARE(animation->state(), QAbstractAnimation::Stopped);
        QVERIFY(f.restingChapter() != QStringLiteral("c3"));
        CanvasBookFixture::settle(&f.editor());
        QCOMPARE(quiet.count(), 0);
        QCOMPARE(f.session().openChapterId(), QStringLiteral("c3"));
        QVERIFY(!f.session().requestedChapterId());

        // Scrolled there by the author, the chapter under the reading line opens.
        f.wheel(-1);
        const QString above = f.restingChapter();
        QVERIFY(above != QStringLiteral("c3"));
        QTRY_COMPARE(f.session().openChapterId(), above);
    }

    // A long paste makes the canvas jump to the caret many pages further: the structure follows
    // and marks the page now shown.
    void theStructureFollowsTheViewAfterALongPaste_data()
    {
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<bool>("whileScrolling");
        QTest::newRow("the chapter the book opened on") << QStringLiteral("c1") << false;
        QTest::newRow("a chapter chosen in the structure") << QStringLiteral("c3") << false;
        QTest::newRow("while the canvas still scrolls") << QStringLiteral("c3") << true;
    }

    void theStructureFollowsTheViewAfterALongPaste()
    {
        QFETCH(QString, chapter);
        QFETCH(bool, whileScrolling);
        CanvasBookFixture f(2);
        f.revealed();
        if (chapter != f.session().openChapterId()) {
            f.pagination().selectChapter(chapter);
            QTRY_COMPARE(f.session().openChapterId(), chapter);
            QTRY_VERIFY(!f.pagination().pageStructure().isEmpty() && !f.pagination().pendingPage());
            CanvasBookFixture::settle(&f.editor());
        }
        QCOMPARE(f.pagination().pageStructure().size(), 1);
        const int first = f.pagination().firstPageOfOpenChapter();
        MorvaneEditorController &controller = *f.session().documentController();
        const MorvaneBlock &opening = controller.blocks().constFirst();
        controller.selectTextRange(opening.id(), int(opening.length()), int(opening.length()));
        f.editor().setFocus();
        QStringList pasted;
        for (int i = 0; i < 40; ++i)
            pasted.append(paragraph(4, i));
        QApplication::clipboard()->setText(pasted.join(u'\n'));
        if (whileScrolling) {
            // Still on its way back to the chapter's first page when the text comes in.
            f.editor().verticalScrollBar()->setValue(f.offset() + 300);
            f.editor().scrollToPage(first);
        }
        f.editor().paste();
        QTRY_VERIFY(f.pagination().pageStructure().size() >= 6);
        // The jump lands once the frames after the paste are drawn; a busy machine takes more
        // of them.
        const auto shown = [&] { return f.canvas().visibleSlotAt(f.offset()) - first + 1; };
        QTRY_VERIFY(shown() >= 5);
        // No scroll still under way carries the view away from the caret again.
        const auto *animation = f.editor().findChild<QVariantAnimation *>();
        QVERIFY(animation);
        QTRY_COMPARE(animation->state(), QAbstractAnimation::Stopped);
        QVERIFY(shown() >= 5);
        QTRY_COMPARE(f.pagination().selectedPage(), shown());
        QTRY_COMPARE(f.screen->navigation()->selectedPage(), shown());
    }
};

MORVANE_TEST(TestWorkspaceScreenCanvas)
#include "tst_workspace_screen_canvas.moc"
