#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "scripted_repository.h"
#include "support/file_bytes.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

// A measured book of chapters c1 … c<n> with `counts` pages each, its outline loaded and c1 open.
struct PaginationFixture
{
    explicit PaginationFixture(QList<int> counts = {3, 2, 4})
        : book(int(counts.size()))
    {
        resultOf(session->loadOutline());
        for (int i = 0; i < counts.size(); ++i)
            measured.insert(QStringLiteral("c%1").arg(i + 1), counts.at(i));
        measure();
        pagination.setQuietActivationInterval(40ms);
    }

    // As a measurement of the whole book would find it (leaving a chapter re-plans it from its
    // live text, which fills one page).
    void measure() { pagination.setMeasured(measured, {}); }

    void open(const QString &chapterId)
    {
        resultOf(session->openChapter(chapterId));
        QTRY_COMPARE(session->openChapterId(), chapterId);
        QTRY_VERIFY(!session->isBusy());
    }

    test::ProjectBookFixture book;
    test::ScriptedRepository repository { book.repository() };
    QHash<QString, int> measured;
    std::unique_ptr<BookSession> session = std::make_unique<BookSession>(
        book.session(), repository, BookSession::Options{60000ms, {}, {}});
    WorkspaceController workspace;
    WorkspacePagination pagination{session.get(), workspace};
    QMetaObject::Connection following = QObject::connect(
        session.get(), &BookSession::changed, &pagination, [this] { pagination.onBookChanged(); });
};

QList<QStringList> pagesOf(std::initializer_list<QStringList> pages)
{
    return QList<QStringList>(pages);
}

} // namespace

class TestWorkspacePagination : public QObject
{
    Q_OBJECT

private slots:
    // Chapters of 3, 2 and 4 pages with the second open: its page 2 is book page 5, and the
    // canvas's book pages map back to it.
    void pagesAreNumberedThroughTheBook()
    {
        PaginationFixture f;
        f.open("c2");
        f.measure();
        QCOMPARE(f.pagination.firstPageOfOpenChapter(), 4);
        QCOMPARE(f.pagination.snapshot()->totalPages(), 9);
        // The canvas, on chapter 1, is sent to the chapter opened and arrives there.
        QCOMPARE(f.pagination.pendingPage(), std::optional(1));
        f.pagination.handleVisiblePageChanged(4);
        QCOMPARE(f.pagination.pendingPage(), std::nullopt);

        QSignalSpy scrolls(&f.pagination, &WorkspacePagination::scrollRequested);
        f.pagination.requestOpenChapterPageScroll(2);
        f.pagination.requestOpenChapterPageScroll(2);
        QCOMPARE(scrolls.count(), 2); // asking twice scrolls twice
        QCOMPARE(scrolls.at(0).at(0).toInt(), 5);

        QSignalSpy visible(&f.pagination, &WorkspacePagination::visiblePageChanged);
        f.pagination.handleVisiblePageChanged(5);
        QCOMPARE(f.pagination.selectedPage(), 2);
        QCOMPARE(visible.count(), 1);
        // A page of the next chapter is not a page of the open one.
        f.pagination.handleVisiblePageChanged(7);
        QCOMPARE(f.pagination.selectedPage(), 2);
        QCOMPARE(f.pagination.visibleBookPage(), 7);
        QCOMPARE(visible.count(), 1);
    }

    // The live page count of the open chapter moves every later chapter's numbers at once.
    void theOpenChaptersLiveCountMovesLaterChapters()
    {
        PaginationFixture f;
        f.pagination.handlePagesChanged(5);
        QCOMPARE(f.pagination.snapshot()->firstPageOf("c2"), 6);
        QCOMPARE(f.pagination.pageCounts().value("c1"), 5);
        QSignalSpy changes(&f.pagination, &WorkspacePagination::changed);
        f.pagination.handlePagesChanged(5);
        QCOMPARE(changes.count(), 0);
    }

    // Leaving a chapter whose text grew keeps its new page count for the numbering.
    void leavingAChapterKeepsThePagesOfItsLiveText()
    {
        PaginationFixture f({1, 1, 1});
        f.pagination.setPageLook(f.book.session().pageSetup().geometry(),
                                 f.book.session().documentAppearance());
        MorvaneEditorController &editor = *f.session->documentController();
        for (int i = 0; i < 200; ++i) {
            QVERIFY(editor.restoreBlockAt(
                MorvaneBlock::plain(QStringLiteral("grown-%1").arg(i), MorvaneBlockType::paragraph,
                                    QStringLiteral("Слово за словом ложится на страницу, и глава "
                                                   "растёт с каждым абзацем.")),
                editor.blocks().size()));
        }
        const int revision = f.pagination.revision();

        f.open("c2");
        const int grown = f.pagination.pageCounts().value("c1");
        QVERIFY2(grown > 3, qPrintable(QString::number(grown)));
        QCOMPARE(f.pagination.revision(), revision + 1);
        QCOMPARE(f.pagination.snapshot()->firstPageOf("c3"), grown + 2);
        QCOMPARE(f.pagination.chaptersBefore().size(), 1);
        QCOMPARE(f.pagination.chaptersBefore().constFirst().slotCount(), grown);
        QCOMPARE(f.pagination.chaptersAfter().constFirst().chapterId, QStringLiteral("c3"));
    }

    // A block is found on its book page in the open chapter's live pages and in the measured
    // pages of a chapter that is not open (the changes of a version name blocks of any chapter).
    void aBlockIsFoundOnItsBookPageInAnyChapter()
    {
        PaginationFixture f({3, 2, 4});
        const auto block = [](const QString &id) {
            return MorvaneBlock::plain(id, MorvaneBlockType::paragraph, QStringLiteral("Текст"));
        };
        QHash<QString, ChapterPagePlan> plans;
        plans.insert("c2", {{block("c2-a")}, {block("c2-b"), block("c2-c")}});
        plans.insert("c3", {{block("c3-a")}, {}, {}, {block("c3-z")}});
        f.pagination.setMeasured(f.measured, plans);
        f.pagination.handlePageStructureChanged(pagesOf({{"c1-a"}, {"c1-b"}, {"c1-c"}}));

        QCOMPARE(f.pagination.bookPageOfBlock("c1-b"), std::optional(2));
        QCOMPARE(f.pagination.bookPageOfBlock("c2-c"), std::optional(5));
        QCOMPARE(f.pagination.bookPageOfBlock("c3-z"), std::optional(9));
        QCOMPARE(f.pagination.bookPageOfBlock("gone"), std::nullopt);
        // The open chapter's live count moves the chapters after it.
        f.pagination.handlePagesChanged(4);
        QCOMPARE(f.pagination.bookPageOfBlock("c3-z"), std::optional(10));
    }

    // A book shown before all of it is decoded: the chapters only counted take their measured
    // number of pages on the canvas, blank, and their text replaces the blanks once it comes.
    void aChapterCountedButNotDecodedTakesItsPagesOnTheCanvas()
    {
        PaginationFixture f({ 1, 2, 4 });
        const MorvaneBlock first
            = MorvaneBlock::plain("c2-a", MorvaneBlockType::paragraph, QStringLiteral("Текст"));
        f.pagination.setMeasured(f.measured, { { "c2", { { first }, {} } } });
        const QList<BookCanvasChapter> &after = f.pagination.chaptersAfter();
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.at(0).pages.size(), 2);
        QCOMPARE(after.at(0).pages.constFirst().constFirst().id(), QStringLiteral("c2-a"));
        QVERIFY(after.at(1).pages.isEmpty());
        QCOMPARE(after.at(1).blankPages, 4);
        QCOMPARE(after.at(1).slotCount(), 4);
        QCOMPARE(f.pagination.snapshot()->totalPages(), 7);

        f.pagination.setMeasured(f.measured,
            { { "c2", { { first }, {} } }, { "c3", { { first }, {}, {}, { first } } } });
        QCOMPARE(f.pagination.chaptersAfter().at(1).pages.constLast().size(), 1);
    }

    // Scrolling into the next chapter and back within the quiet time switches nothing; staying
    // there switches once.
    void scrollingAcrossAChapterSwitchesOnlyWhenQuiet()
    {
        PaginationFixture f;
        f.pagination.activateChapterWhenQuiet("c2");
        QVERIFY(f.pagination.isActivationWaiting());
        f.pagination.activateChapterWhenQuiet("c1");
        QVERIFY(!f.pagination.isActivationWaiting());
        QTest::qWait(120);
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(f.session->requestedChapterId(), std::nullopt);

        QSignalSpy changes(f.session.get(), &BookSession::changed);
        for (int i = 0; i < 5; ++i)
            f.pagination.activateChapterWhenQuiet("c2");
        QTRY_COMPARE(f.session->openChapterId(), QStringLiteral("c2"));
        QTRY_VERIFY(!f.session->isBusy());
        QCOMPARE(f.pagination.expandedChapterId(), std::optional<QString>("c2"));
        QCOMPARE(f.workspace.state().selectedChapterId(), QStringLiteral("c2"));
    }

    // Pressing the expanded chapter collapses it; pressing the open chapter when collapsed only
    // expands it; neither switches chapters.
    void pressingTheOpenChapterOnlyFoldsIt()
    {
        PaginationFixture f;
        QCOMPARE(f.pagination.expandedChapterId(), std::optional<QString>("c1"));
        QSignalSpy scrolls(&f.pagination, &WorkspacePagination::scrollRequested);
        f.pagination.selectChapter("c1");
        QCOMPARE(f.pagination.expandedChapterId(), std::nullopt);
        f.pagination.selectChapter("c1");
        QCOMPARE(f.pagination.expandedChapterId(), std::optional<QString>("c1"));
        QCOMPARE(scrolls.count(), 0);
        QCOMPARE(f.session->requestedChapterId(), std::nullopt);
        QVERIFY(!f.session->isBusy());

        f.pagination.selectChapter("c3");
        QCOMPARE(scrolls.count(), 1);
        QCOMPARE(scrolls.at(0).at(0).toInt(), 6);
        QTRY_COMPARE(f.session->openChapterId(), QStringLiteral("c3"));
        // The canvas is on its way to the chapter's first page.
        QCOMPARE(f.pagination.pendingPage(), std::optional(1));
    }

    // While the canvas travels to the chosen page, the pages it passes leave the selection.
    void thePagesPassedOnTheWayDoNotMoveTheSelection()
    {
        PaginationFixture f({5, 1, 1});
        f.pagination.handlePagesChanged(5);
        QSignalSpy visible(&f.pagination, &WorkspacePagination::visiblePageChanged);
        QSignalSpy scrolls(&f.pagination, &WorkspacePagination::scrollRequested);
        f.pagination.selectPage(4);
        QCOMPARE(scrolls.count(), 1);
        // The structure reports during the travel ask for no second scroll.
        f.pagination.handlePageStructureChanged(pagesOf({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}));
        QTest::qWait(20);
        QCOMPARE(scrolls.count(), 1);

        f.pagination.handleVisiblePageChanged(2);
        f.pagination.handleVisiblePageChanged(3);
        QCOMPARE(f.pagination.selectedPage(), 4);
        QCOMPARE(visible.count(), 0);
        f.pagination.handleVisiblePageChanged(4);
        QCOMPARE(f.pagination.pendingPage(), std::nullopt);
        QCOMPARE(visible.count(), 1);
        f.pagination.handleVisiblePageChanged(5);
        QCOMPARE(f.pagination.selectedPage(), 5);
    }

    // A page chosen in another chapter is not ended by the page of the same number in the chapter
    // being left, which the view passes on its way while the chosen chapter is read.
    void aPageOfAnotherChapterIsNotTakenForTheOneOnTheWay_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<QList<int>>("passed");
        // Chapters of 3, 2 and 4 pages: c3 starts on book page 6.
        QTest::newRow("down, past page 2 of the first chapter")
            << "c1" << 1 << "c3" << QList<int> { 2, 3, 4, 5, 6, 7 };
        QTest::newRow("up, past page 2 of the last chapter")
            << "c3" << 9 << "c1" << QList<int> { 8, 7, 6, 5, 4, 3, 2 };
    }
    void aPageOfAnotherChapterIsNotTakenForTheOneOnTheWay()
    {
        QFETCH(QString, from);
        QFETCH(int, startPage);
        QFETCH(QString, chapter);
        QFETCH(QList<int>, passed);
        PaginationFixture f;
        if (from != f.session->openChapterId())
            f.open(from);
        f.measure();
        f.pagination.handleVisiblePageChanged(startPage);
        QSignalSpy visible(&f.pagination, &WorkspacePagination::visiblePageChanged);

        // The chapter is still being read while the view travels.
        f.repository.hold(QStringLiteral("readChapter"));
        f.pagination.openChapterPage(chapter, 1);
        for (const int bookPage : passed) {
            f.pagination.handleVisiblePageChanged(bookPage);
            QCOMPARE(f.pagination.pendingPage(), std::optional(2));
            QCOMPARE(f.pagination.selectedPage(), 2);
        }
        QCOMPARE(visible.count(), 0);
        QCOMPARE(f.session->openChapterId(), from);
        f.repository.release(QStringLiteral("readChapter"));
        QTRY_COMPARE(f.session->openChapterId(), chapter);
    }

    // A block on page 3 of a chapter just opened is brought into view by the first page structure
    // that holds it; a block on no page waits until the next switch.
    void aPendingBlockIsRevealedByTheFirstLayoutThatHoldsIt()
    {
        PaginationFixture f;
        QSignalSpy scrolls(&f.pagination, &WorkspacePagination::scrollRequested);
        QVERIFY(resultOf(f.pagination.revealBlock("c2", "x")));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c2"));
        QCOMPARE(f.pagination.pendingBlock(), std::optional<QString>("x"));
        f.measure();

        f.pagination.handlePageStructureChanged(pagesOf({{"a"}, {"b"}}));
        QCOMPARE(f.pagination.pendingBlock(), std::optional<QString>("x"));
        f.pagination.handlePagesChanged(3);
        f.pagination.handlePageStructureChanged(pagesOf({{"a"}, {"b"}, {"w", "x"}}));
        QCOMPARE(f.pagination.pendingBlock(), std::nullopt);
        QCOMPARE(f.pagination.selectedPage(), 3);
        QTRY_COMPARE(scrolls.count(), 1);
        QCOMPARE(scrolls.at(0).at(0).toInt(), 6); // c1 has 3 pages

        QVERIFY(resultOf(f.pagination.revealBlock("c2", "nowhere")));
        f.pagination.handlePageStructureChanged(pagesOf({{"a"}, {"b"}, {"w", "x"}}));
        QCOMPARE(f.pagination.pendingBlock(), std::optional<QString>("nowhere"));
        f.open("c3");
        QCOMPARE(f.pagination.pendingBlock(), std::nullopt);
    }

    void aChapterThatCannotBeOpenedRevealsNothing()
    {
        PaginationFixture f;
        QVERIFY(!resultOf(f.pagination.revealBlock("missing", "x")));
        QCOMPARE(f.pagination.pendingBlock(), std::nullopt);
        QVERIFY(f.session->lastError());
    }

    // A chapter that cannot be read is gone to (its page shown, its row chosen) but never opened:
    // the open chapter keeps its pages, and its text takes no keys until the author is back in
    // it. One found unreadable only by the switch to it leaves the open chapter's pages as they
    // were before the switch was asked for.
    void anUnreadableChapterIsShownButNotOpened_data()
    {
        QTest::addColumn<QString>("goneTo");
        QTest::addColumn<bool>("knownBefore");
        QTest::newRow("chosen, known") << "select" << true;
        QTest::newRow("chosen, found on the switch") << "select" << false;
        QTest::newRow("a page of it, known") << "page" << true;
        QTest::newRow("tapped on the canvas, found on the switch") << "activate" << false;
    }
    void anUnreadableChapterIsShownButNotOpened()
    {
        QFETCH(QString, goneTo);
        QFETCH(bool, knownBefore);
        PaginationFixture f;
        f.pagination.handlePagesChanged(3);
        const QList<QStringList> pages = pagesOf({ { "c1-b1" }, { "x" }, { "y" } });
        f.pagination.handlePageStructureChanged(pages);
        f.pagination.selectPage(2);
        f.pagination.handleVisiblePageChanged(2);
        QVERIFY(test::writeFileBytes(
            QDir(f.book.session().workspacePath()).filePath(ProjectWorkspace::documentPath("c2")),
            "[1,2,3]"));
        if (knownBefore)
            f.session->noteUnreadableChapter("c2", QStringLiteral("на её месте не глава."));
        QSignalSpy scrolls(&f.pagination, &WorkspacePagination::scrollRequested);

        if (goneTo == u"select")
            f.pagination.selectChapter("c2");
        else if (goneTo == u"page")
            QVERIFY(!resultOf(f.pagination.openChapterPage("c2", 0)));
        else
            f.pagination.activateChapter("c2");
        QTRY_VERIFY(!f.session->isBusy() && !f.session->requestedChapterId());
        QTRY_COMPARE(f.pagination.unreadableChapterShown(), std::optional<QString>("c2"));
        QCOMPARE(f.session->openChapterId(), QStringLiteral("c1"));
        QCOMPARE(f.repository.count("readChapter") > 0, !knownBefore);
        QCOMPARE(f.pagination.expandedChapterId(), std::optional<QString>("c2"));
        QCOMPARE(f.pagination.openChapterPageCount(), 3);
        QCOMPARE(f.pagination.pageStructure(), pages);
        QCOMPARE(f.pagination.selectedPage(), 2);
        QCOMPARE(f.pagination.pendingPage(), std::nullopt);
        if (goneTo != u"activate")
            QCOMPARE(scrolls.constLast().at(0).toInt(), 4);
        QVERIFY(f.pagination.chaptersAfter().constFirst().unreadableReason.size() > 0);
        // The canvas on its way there passes the open chapter's last page: the author did not
        // stop there, and the page left stays chosen.
        QSignalSpy visible(&f.pagination, &WorkspacePagination::visiblePageChanged);
        for (const int bookPage : { 3, 4 })
            f.pagination.handleVisiblePageChanged(bookPage);
        QCOMPARE(f.pagination.selectedPage(), 2);
        QCOMPARE(visible.count(), 0);

        // Back in the open chapter's text, or choosing it, the author writes there again.
        f.pagination.returnToOpenChapter();
        QCOMPARE(f.pagination.unreadableChapterShown(), std::nullopt);
        f.pagination.activateChapter("c2");
        QCOMPARE(f.pagination.unreadableChapterShown(), std::optional<QString>("c2"));
        f.pagination.handleVisiblePageChanged(3);
        f.pagination.handleVisiblePageChanged(4);
        f.pagination.selectChapter("c1");
        QCOMPARE(f.pagination.unreadableChapterShown(), std::nullopt);
        QCOMPARE(f.pagination.expandedChapterId(), std::optional<QString>("c1"));
        // The view goes back to the page left, and the pages it passes leave the selection.
        QCOMPARE(scrolls.constLast().at(0).toInt(), 2);
        QCOMPARE(f.pagination.selectedPage(), 2);
        f.pagination.handleVisiblePageChanged(3);
        QCOMPARE(f.pagination.selectedPage(), 2);
        f.pagination.handleVisiblePageChanged(2);
        QCOMPARE(f.pagination.pendingPage(), std::nullopt);
        QCOMPARE(f.pagination.selectedPage(), 2);
    }

    // Scrolled from a chapter that cannot be read back into the open one, the author is where the
    // view is: the page the canvas stopped on is the one chosen.
    void scrolledBackFromAnUnreadableChapterTheViewsPageIsChosen()
    {
        PaginationFixture f;
        f.pagination.handlePagesChanged(3);
        f.pagination.handlePageStructureChanged(pagesOf({ { "c1-b1" }, { "x" }, { "y" } }));
        f.session->noteUnreadableChapter("c2", QStringLiteral("на её месте не глава."));
        f.pagination.handleVisiblePageChanged(4);
        f.pagination.activateChapter("c2");
        QCOMPARE(f.pagination.unreadableChapterShown(), std::optional<QString>("c2"));
        f.pagination.handleVisiblePageChanged(3);
        QCOMPARE(f.pagination.selectedPage(), 1);
        f.pagination.activateChapterWhenQuiet("c1");
        QCOMPARE(f.pagination.unreadableChapterShown(), std::nullopt);
        QCOMPARE(f.pagination.selectedPage(), 3);
    }

    // Without a book the chapter is the workspace's choice and pages are the canvas's own.
    void theSampleBookNumbersItsOwnPages()
    {
        WorkspaceController workspace;
        WorkspacePagination pagination(nullptr, workspace);
        QCOMPARE(pagination.snapshot(), std::nullopt);
        QCOMPARE(pagination.firstPageOfOpenChapter(), 1);
        QVERIFY(pagination.chaptersBefore().isEmpty());
        QSignalSpy scrolls(&pagination, &WorkspacePagination::scrollRequested);
        pagination.requestOpenChapterPageScroll(3);
        QCOMPARE(scrolls.at(0).at(0).toInt(), 3);
        pagination.selectChapter("other");
        QCOMPARE(workspace.state().selectedChapterId(), QStringLiteral("other"));
        QVERIFY(!resultOf(pagination.ensureChapterOpen("other")));
    }
};

MORVANE_TEST(TestWorkspacePagination)
#include "tst_workspace_pagination.moc"
