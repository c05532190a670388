#include "app/morvane_book_sections.h"
#include "core/model/document_json_codec.h"
#include "core/ui/morvane_elided_label.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/history/application/project_history_service.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/search/presentation/book_search_inspector.h"
#include "features/search/presentation/search_section.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/presentation/statistics_section.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/book_section_of.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

// The whole-book find of the screen's book (the screen held by a pointer of either kind).
template <typename Screen> BookSearchController *searchOf(const Screen &screen)
{
    return test::section<SearchSection>(screen->state())->controller();
}

// A real book of two chapters of one paragraph each ("c1-b1", "c2-b1"), open in the workspace.
struct SearchBook
{
    SearchBook(const QString &first, const QString &second)
        : SearchBook(test::oneParagraphChapter("c1", "Глава c1", first), second)
    { }
    SearchBook(const MorvaneDocument &first, const QString &second)
    {
        const ProjectSession &project = fixture.session();
        ProjectWorkspace workspace(project.workspacePath());
        entry = first;
        other = test::oneParagraphChapter("c2", "Глава c2", second);
        workspace.writeJson(ProjectWorkspace::documentPath("c1"), DocumentJsonCodec::encode(entry));
        workspace.writeJson(ProjectWorkspace::documentPath("c2"), DocumentJsonCodec::encode(other));
        WorkspaceScreenInputs inputs;
        inputs.session = ProjectSession(project.projectId(), project.title(), project.author(),
            project.filePath(), project.workspacePath(), entry, project.pageSetup(),
            project.documentAppearance(), project.cover(), project.coverThumbnail());
        inputs.repository = &fixture.repository();
        inputs.sections = morvaneBookSections();
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1300, 800);
        screen->show();
        QTRY_VERIFY(screen->isRevealed());
        // The index is built after the book is shown: its loading must have begun and ended.
        QTRY_VERIFY(screen->hasStartedDeferredLoads());
        QTRY_VERIFY(!searchOf(screen)->isLoading());
    }
    ~SearchBook()
    {
        if (screen)
            resultOf(screen->saveBeforeClosing());
        screen.reset();
    }

    BookSession &session() const { return *screen->state().bookSession(); }
    MorvaneEditorController &editor() const { return *session().documentController(); }
    QString openText() const { return editor().blocks().constFirst().text(); }
    BookSearchInspector *inspector() const
    {
        return screen->findChild<BookSearchInspector *>("book-search-inspector");
    }
    template <typename T = QWidget> T *find(const QString &key) const
    {
        return screen->findChild<T *>(key);
    }
    // Opens the search section and searches the way the author types.
    void search(const QString &query)
    {
        test::section<SearchSection>(screen->state())->openSearch();
        QTRY_VERIFY(inspector());
        find<QLineEdit>("book-search-field")->setText(query);
        QTRY_COMPARE(searchOf(screen)->result().matches.isEmpty(), false);
    }
    // The statistics panel's word tile, once what was posted to it has arrived.
    QString statisticsWords() const
    {
        QCoreApplication::sendPostedEvents();
        auto *value = find<MorvaneElidedLabel>("statistics-tile-words-value");
        return value ? value->text() : QString();
    }
    bool toastShown(const QString &text) const
    {
        for (QLabel *label : screen->window()->findChildren<QLabel *>("morvane-toast")) {
            if (label->text() == text)
                return true;
        }
        return false;
    }

    test::ProjectBookFixture fixture { 2 };
    MorvaneDocument entry;
    MorvaneDocument other;
    std::unique_ptr<WorkspaceScreen> screen;
};

} // namespace

class TestWorkspaceScreenSearch : public QObject
{
    Q_OBJECT

private slots:
    // Five matches in two chapters: both chapters open in turn, each block is replaced from its
    // last match back, the author hears how many, and the second chapter stays open. A match
    // whose text the author changed after the search is left alone.
    void replacingAllGoesThroughEveryChapter_data()
    {
        QTest::addColumn<bool>("editFirst");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("notice");
        QTest::newRow("all five") << false << "терем у терема, терем."
                                  << "Заменено: 5.";
        QTest::newRow("one edited since")
            << true << "терем у Дыма, терем."
            << "Заменено: 4. Пропущено: 1 — текст изменился после поиска.";
    }
    void replacingAllGoesThroughEveryChapter()
    {
        QFETCH(bool, editFirst);
        SearchBook book("Дом у дома, ДОМ.", "дом и дом");
        book.search("дом");
        QCOMPARE(searchOf(book.screen)->result().total, 5);
        QCOMPARE(
            book.find<QPushButton>("book-search-replace-all")->text(), QStringLiteral("Все (5)"));
        book.find<QLineEdit>("book-search-replace-field")->setText("терем");
        if (editFirst) {
            // The matches as the list had them, then the author changes one of them.
            const QList<BookSearchMatch> matches = searchOf(book.screen)->allMatches();
            QVERIFY(book.editor().replaceTextRange("c1-b1", 6, 10, "Дыма"));
            QCOMPARE(resultOf(test::section<SearchSection>(book.screen->state())
                                  ->replaceAllSearchMatches(matches, "терем")),
                4);
        } else {
            book.find<QPushButton>("book-search-replace-all")->click();
        }
        QFETCH(QString, notice);
        QTRY_VERIFY(book.toastShown(notice));
        QCOMPARE(book.session().openChapterId(), QStringLiteral("c2"));
        QCOMPARE(book.openText(), QStringLiteral("терем и терем"));
        QFETCH(QString, first);
        QTRY_COMPARE(book.fixture.storedChapter("c1").blocks().constFirst().text(), first);
        // The index has followed both chapters: nothing is left to find.
        QTRY_COMPARE(searchOf(book.screen)->result().total, 0);
        QTRY_VERIFY(!book.inspector()->isBusy());
    }

    // One match: its chapter opens, the match is replaced and the replacement selected; a match
    // the text no longer holds is refused.
    void replacingOneMatch()
    {
        SearchBook book("Туман над рекой.", "Река под туманом.");
        book.search("рек");
        const QList<BookSearchMatch> matches = searchOf(book.screen)->result().matches;
        QCOMPARE(matches.size(), 2);
        QVERIFY(resultOf(test::section<SearchSection>(book.screen->state())
                             ->replaceSearchMatch(matches.at(1), "Озеро")));
        QCOMPARE(book.session().openChapterId(), QStringLiteral("c2"));
        QCOMPARE(book.openText(), QStringLiteral("Озероа под туманом."));
        QCOMPARE(book.editor().selection()->baseOffset(), 0);
        QCOMPARE(book.editor().selection()->extentOffset(), 5);
        QVERIFY(!book.toastShown("Не удалось заменить: текст изменился после поиска."));
        QVERIFY(!resultOf(test::section<SearchSection>(book.screen->state())
                              ->replaceSearchMatch(matches.at(1), "Море")));
        QCOMPARE(book.openText(), QStringLiteral("Озероа под туманом."));
        QVERIFY(book.toastShown("Не удалось заменить: текст изменился после поиска."));
        BookSearchMatch gone = matches.at(0);
        gone.chapterId = "c9";
        QVERIFY(!resultOf(
            test::section<SearchSection>(book.screen->state())->replaceSearchMatch(gone, "Море")));
    }

    // Showing a match opens its chapter and selects it; Ctrl+F brings the search field back.
    void showingAMatchAndCtrlF()
    {
        SearchBook book("Туман над рекой.", "Река под туманом.");
        QVERIFY(!book.inspector());
        QTest::keyClick(book.screen->pageEditor(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(book.screen->openSectionId(), std::optional<QString>("search"));
        auto *field = book.find<QLineEdit>("book-search-field");
        QTRY_VERIFY(field && field->hasFocus());
        field->setText("туман");
        QTRY_COMPARE(searchOf(book.screen)->result().total, 2);
        const BookSearchMatch second = searchOf(book.screen)->result().matches.at(1);
        QTest::mouseClick(book.find("book-search-match-" + second.id()), Qt::LeftButton);
        QTRY_COMPARE(book.session().openChapterId(), QStringLiteral("c2"));
        QTRY_COMPARE(book.editor().selection()->baseOffset(), 9);
        QCOMPARE(book.editor().selection()->extentOffset(), 14);
        QCOMPARE(book.editor().selection()->baseBlockId(), QStringLiteral("c2-b1"));

        // Ctrl+F with the section open keeps it and gives the field the focus again.
        book.screen->pageEditor()->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QTest::keyClick(book.screen->pageEditor(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(book.screen->openSectionId(), std::optional<QString>("search"));
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->selectedText(), QStringLiteral("туман"));
    }

    // A match in the later part of a paragraph taller than a page, the chapter's last block, is
    // shown on the sheet that holds it, in the open chapter and in one the match opens; the
    // chapter counts every sheet of it, measured while it was not open and reported open alike.
    void aMatchDeepInAParagraphTallerThanAPageIsShown_data()
    {
        QTest::addColumn<QString>("chapter");
        QTest::newRow("in the open chapter") << "c1";
        QTest::newRow("in a chapter the match opens") << "c2";
    }
    void aMatchDeepInAParagraphTallerThanAPageIsShown()
    {
        QFETCH(QString, chapter);
        const QString sentence = QStringLiteral(
            "Вечером она вернулась домой, долго стояла у окна и смотрела, как над рекой "
            "поднимается туман. ");
        const QString tall = sentence.repeated(180) + QStringLiteral("Бирюзовый закат погас.");
        const QString other = QStringLiteral("Река под туманом.");
        SearchBook book(chapter == u"c1" ? tall : other, chapter == u"c1" ? other : tall);
        WorkspacePagination &pagination = book.screen->state().pagination();
        QTRY_VERIFY(pagination.pageCounts().value(QStringLiteral("c2")) > 0);
        const int measured = pagination.pageCounts().value(chapter);

        book.search(QStringLiteral("бирюзов"));
        const BookSearchMatch match = searchOf(book.screen)->result().matches.constFirst();
        QTest::mouseClick(book.find("book-search-match-" + match.id()), Qt::LeftButton);
        QTRY_COMPARE(book.session().openChapterId(), chapter);
        QTRY_VERIFY(
            book.editor().selection() && book.editor().selection()->baseOffset() == match.start);
        VirtualizedDocumentEditor *editor = book.screen->pageEditor();
        const DocumentPosition found { match.blockId, match.start };
        QVERIFY(editor->pageOf(found) > 2);
        QCOMPARE(editor->pages().size(), *editor->pageOf(found) + 1);
        QTRY_VERIFY(editor->caretRect(found)
            && editor->viewport()->rect().contains(editor->caretRect(found)->toAlignedRect()));
        QCOMPARE(pagination.selectedPage(), *editor->pageOf(found) + 1);
        QTRY_COMPARE(pagination.openChapterPageCount(), int(editor->pages().size()));
        QCOMPARE(measured, int(editor->pages().size()));
    }

    // Typing reaches the index; a chapter restored while another is open is searched in its
    // restored text.
    void theIndexFollowsTheBook()
    {
        SearchBook book("Туман над рекой.", "Облако над полем.");
        book.search("туман");
        book.editor().selectTextRange("c1-b1", 0, 0);
        QVERIFY(book.editor().replaceTextRange("c1-b1", 0, 0, "Дождь. "));
        searchOf(book.screen)->setQuery("дождь");
        QTRY_COMPARE(searchOf(book.screen)->result().total, 1);

        const QList<ProjectHistoryEntry> history
            = resultOf(book.screen->state().historyService()->load());
        QVERIFY(!history.isEmpty());
        // The fixture's chapters, fixed before this book wrote its own texts.
        resultOf(
            book.screen->state().historyService()->restoreChapter("c2", history.constFirst().id()));
        searchOf(book.screen)->setQuery("облако");
        QTRY_COMPARE(searchOf(book.screen)->result().total, 0);
        searchOf(book.screen)->setQuery("текст c2");
        QTRY_COMPARE(searchOf(book.screen)->result().total, 1);
        QCOMPARE(
            searchOf(book.screen)->result().matches.constFirst().chapterId, QStringLiteral("c2"));
        QCOMPARE(book.session().openChapterId(), QStringLiteral("c1"));
    }

    // The statistics count the book with the open chapter as it is typed, and a chapter row
    // opens its chapter.
    void theStatisticsFollowTheOpenChapter()
    {
        SearchBook book("Туман над рекой.", "Облако над полем.");
        book.screen->togglePanelSection("statistics");
        QTRY_VERIFY(book.find("statistics-panel"));
        const auto words = [&] { return book.statisticsWords(); };
        QTRY_COMPARE(words(), QStringLiteral("6"));
        QVERIFY(book.editor().replaceTextRange("c1-b1", 0, 0, "Снова "));
        QTRY_COMPARE(words(), QStringLiteral("7"));
        QWidget *row = book.find("statistics-chapter-c2");
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        QTRY_COMPARE(book.session().openChapterId(), QStringLiteral("c2"));
        QTRY_VERIFY(!test::section<StatisticsSection>(book.screen->state())
                         ->sources()
                         ->entries()
                         .isEmpty());
    }

    // A chapter the author does not have open is held once, however many of the book's services
    // read it: its pages on the canvas, the statistics and the search index share the text read
    // from the file, none of them decodes the chapter again or copies its text.
    void aChapterNotOpenIsHeldOnce()
    {
        SearchBook book("Туман над рекой.", "Облако над полем.");
        QTRY_COMPARE(
            test::section<StatisticsSection>(book.screen->state())->sources()->documents().size(),
            2);
        const ChapterPagePlan plan = book.screen->state().pagination().pagePlans().value("c2");
        QVERIFY(!plan.isEmpty() && !plan.constFirst().isEmpty());
        const QString pages = plan.constFirst().constFirst().text();
        QCOMPARE(pages, QStringLiteral("Облако над полем."));
        const MorvaneDocument counted
            = test::section<StatisticsSection>(book.screen->state())->sources()->documents().at(1);
        QCOMPARE(counted.id(), QStringLiteral("c2"));
        QVERIFY(counted.blocks().constFirst().text().isSharedWith(pages));
        // The index is built after the book is shown, on a worker of its own.
        const auto indexed = [&] {
            return test::section<SearchSection>(book.screen->state())
                ->index()
                ->indexedText("c2", "c2-b1");
        };
        QTRY_VERIFY(indexed());
        QVERIFY(indexed()->isSharedWith(pages));
    }

    // Changes made in one go (a replace-all in a long chapter makes one per block) are read into
    // the index and the statistics once: each reading walks the whole chapter, and reading after
    // every change froze the window for seconds.
    void aBurstOfChangesIsReadOnce()
    {
        SearchBook book("Туман над рекой.", "Облако над полем.");
        QTRY_COMPARE(
            test::section<StatisticsSection>(book.screen->state())->sources()->documents().size(),
            2);
        // The history's figures come after the book is shown; they are not what is counted here.
        QTRY_VERIFY(!test::section<StatisticsSection>(book.screen->state())
                         ->sources()
                         ->entries()
                         .isEmpty());
        // Only readings of the chapters count: the history's word counts may still arrive.
        StatisticsSources *sources
            = test::section<StatisticsSection>(book.screen->state())->sources();
        int reads = 0;
        QList<MorvaneDocument> seen = sources->documents();
        const auto count = [&] {
            if (sources->documents() != seen)
                ++reads;
            seen = sources->documents();
        };
        const QMetaObject::Connection counting
            = QObject::connect(sources, &StatisticsSources::changed, sources, count);
        for (int i = 0; i < 30; ++i)
            QVERIFY(book.editor().replaceTextRange("c1-b1", 0, 0, "Снова "));
        QTRY_COMPARE(reads, 1);
        book.search("Снова");
        QCOMPARE(searchOf(book.screen)->result().total, 30);
        QObject::disconnect(counting);
        QCOMPARE(reads, 1);
    }

    // A keystroke costs the index its own block: the chapter is not walked again for letters
    // typed inside a block, only once after a change of blocks; the statistics count the chapter
    // once the typing pauses, not per key; and the search still finds what was typed.
    void typingTouchesOnlyItsBlock()
    {
        SearchBook book("Туман над рекой.", "Облако над полем.");
        // The history's figures arrive after the book is shown and tell the statistics too: a
        // signal of theirs is not the pause in the typing counted here.
        StatisticsSources *sources
            = test::section<StatisticsSection>(book.screen->state())->sources();
        QTRY_VERIFY(!sources->entries().isEmpty());
        MorvaneEditorController &editor = book.editor();
        for (int i = 0; i < 20; ++i)
            QVERIFY(editor.insertBlockAfter(
                QStringLiteral("c1-b1"), QStringLiteral("Абзац %1.").arg(i)));
        const InMemoryBookSearchIndex &index
            = *test::section<SearchSection>(book.screen->state())->index();
        QSignalSpy counted(sources, &StatisticsSources::changed);
        // The pause after the new blocks reads the chapter into the index and the statistics.
        QTRY_COMPARE(sources->documents().constFirst().blocks().size(), 21);
        QCOMPARE(index.search(QStringLiteral("абзац"), 100).total, 20);
        QCOMPARE(counted.size(), 1);
        const qint64 walks = index.chapterWalks();
        const qint64 lowered = index.loweredBlocks();
        counted.clear();

        const QString id = editor.blockAt(3).id();
        const QString before = editor.blockAt(3).text();
        for (const QString typed : { "з", "зв", "зве", "звез", "звезд" })
            editor.replaceText(id, typed + before, int(typed.size()), int(typed.size()));
        QCOMPARE(index.loweredBlocks() - lowered, 5);
        QCOMPARE(counted.size(), 0);
        QTRY_COMPARE(counted.size(), 1);
        QCOMPARE(index.chapterWalks(), walks);
        QCOMPARE(index.loweredBlocks() - lowered, 5);
        searchOf(book.screen)->setQuery(QStringLiteral("звезд"));
        QTRY_COMPARE(searchOf(book.screen)->result().total, 1);
        QCOMPARE(searchOf(book.screen)->result().matches.constFirst().blockId, id);

        // Enter puts its two halves in the index, and the pause reads nothing more.
        QVERIFY(editor.splitBlock(id, 2));
        QCOMPARE(index.loweredBlocks() - lowered, 7);
        QTRY_COMPARE(sources->documents().constFirst().blocks(), editor.document().blocks());
        QCOMPARE(index.chapterWalks(), walks);
        QCOMPARE(index.loweredBlocks() - lowered, 7);
    }

    // An edit of a chapter of 5,000 paragraphs with a query standing: the index lowers and
    // searches again only the blocks the edit put in, never walks the chapter, and what the
    // search shows is what a search of the whole book made anew shows.
    void anEditOfALongChapterReadsOnlyItsBlocks_data()
    {
        using Edit = std::function<void(MorvaneEditorController &)>;
        QTest::addColumn<Edit>("edit");
        // The blocks the edit puts in with text.
        QTest::addColumn<int>("read");
        const auto id = [](int paragraph) { return QStringLiteral("c1-p%1").arg(paragraph); };
        QTest::newRow("a letter") << Edit([id](MorvaneEditorController &editor) {
            editor.replaceTextRange(id(10), 0, 0, "Река ");
        }) << 1;
        QTest::newRow("Enter") << Edit([id](MorvaneEditorController &editor) {
            QVERIFY(editor.splitBlock(id(2500), 3));
        }) << 2;
        QTest::newRow("join") << Edit([id](MorvaneEditorController &editor) {
            QVERIFY(editor.mergeWithPrevious(id(4000)));
        }) << 1;
        QTest::newRow("paste") << Edit([id](MorvaneEditorController &editor) {
            QVERIFY(editor.selectTextRange(id(7), 4, 4));
            QVERIFY(editor.insertParagraphs({ "река", "и ещё река", "рек" }));
        }) << 3;
        QTest::newRow("Enter undone") << Edit([id](MorvaneEditorController &editor) {
            QVERIFY(editor.splitBlock(id(1), 5));
            editor.undo();
        }) << 3;
        QTest::newRow("a block deleted")
            << Edit([id](MorvaneEditorController &editor) { QVERIFY(editor.removeBlock(id(0))); })
            << 0;
        QTest::newRow("a block typed empty and again") << Edit(
            [id](MorvaneEditorController &editor) {
                editor.replaceText(id(30), QString(), 0, 0);
                editor.replaceText(id(30), "р", 1, 1);
            }) << 1;
    }

    void anEditOfALongChapterReadsOnlyItsBlocks()
    {
        QFETCH(std::function<void(MorvaneEditorController &)>, edit);
        QFETCH(int, read);
        QList<MorvaneBlock> paragraphs;
        for (int i = 0; i < 5000; ++i) {
            paragraphs.append(
                MorvaneBlock::plain(QStringLiteral("c1-p%1").arg(i), MorvaneBlockType::paragraph,
                    QStringLiteral("Абзац %1: туман над рекой, и лес за рекою.").arg(i)));
        }
        SearchBook book(MorvaneDocument("c1", "Глава c1", paragraphs), "Река далеко.");
        StatisticsSources *sources
            = test::section<StatisticsSection>(book.screen->state())->sources();
        QTRY_VERIFY(!sources->entries().isEmpty());
        book.search("рек");
        BookSearchController &search = *searchOf(book.screen);
        QTRY_COMPARE(search.result().total, 10001);
        const InMemoryBookSearchIndex &index
            = *test::section<SearchSection>(book.screen->state())->index();
        const qint64 walks = index.chapterWalks();
        const qint64 lowered = index.loweredBlocks();
        const qint64 counted = index.countedBlocks();
        QSignalSpy searched(&search, &BookSearchController::changed);

        edit(book.editor());
        QTRY_VERIFY(!searched.isEmpty());
        // Once the typing has paused, the statistics have the chapter too.
        QTRY_COMPARE(sources->documents().constFirst().blocks(), book.editor().document().blocks());
        QCOMPARE(index.chapterWalks(), walks);
        QCOMPARE(index.loweredBlocks() - lowered, read);
        QCOMPARE(index.countedBlocks() - counted, read);
        InMemoryBookSearchIndex anew;
        anew.replaceAll({ book.editor().document(), book.other });
        QCOMPARE(search.result(), anew.search("рек", BookSearchController::kResultLimit));
        QCOMPARE(search.allMatches(),
            anew.search("рек", BookSearchController::kReplaceAllLimit).matches);
    }

    // A chapter imported into the book is counted from its first showing; a deleted chapter no
    // longer is, and the structure lists what the book holds.
    void theStatisticsFollowTheBooksChapters()
    {
        SearchBook book("Туман над рекой.", "Облако над полем.");
        book.screen->togglePanelSection("statistics");
        QTRY_VERIFY(book.find("statistics-panel"));
        const auto words = [&] { return book.statisticsWords(); };
        QTRY_COMPARE(words(), QStringLiteral("6"));
        const auto counted = [&] {
            QStringList ids;
            for (const MorvaneDocument &document :
                test::section<StatisticsSection>(book.screen->state())->sources()->documents())
                ids.append(document.id());
            return ids;
        };

        QVERIFY(resultOf(book.session().importChapter(
            test::oneParagraphChapter("c3", "Из Word", "Письмо пришло через неделю."))));
        QTRY_COMPARE(counted(), QStringList({ "c1", "c2", "c3" }));
        QTRY_COMPARE(words(), QStringLiteral("10"));
        QVERIFY(book.find("statistics-chapter-c3"));

        QVERIFY(resultOf(book.session().moveChapter("c3", 0)));
        QTRY_COMPARE(counted(), QStringList({ "c3", "c1", "c2" }));
        QVERIFY(resultOf(book.session().deleteChapter("c2")));
        QTRY_COMPARE(counted(), QStringList({ "c3", "c1" }));
        QTRY_COMPARE(words(), QStringLiteral("7"));
        QTRY_VERIFY(!book.find("statistics-chapter-c2"));
    }

    // The sample book is searched alone and a match is shown selected in its text.
    void theSampleBookIsSearched()
    {
        WorkspaceScreenInputs sample;
        sample.sections = morvaneBookSections();
        WorkspaceScreen screen(std::move(sample));
        screen.resize(1300, 800);
        screen.show();
        test::section<SearchSection>(screen.state())->openSearch();
        BookSearchController &search = *test::section<SearchSection>(screen.state())->controller();
        search.setQuery("чашк");
        QTRY_VERIFY(search.result().total > 0);
        const BookSearchMatch match = search.result().matches.constFirst();
        QVERIFY(resultOf(
            screen.revealInEditor(match.chapterId, match.blockId, match.start, match.end)));
        QVERIFY(!resultOf(screen.revealInEditor("chapter-x", match.blockId, 0, 1)));
        auto *view = screen.findChild<QTextEdit *>("rich-editor-view");
        QVERIFY(view);
        QCOMPARE(view->textCursor().selectedText().toLower(), match.match.toLower());
        QVERIFY(!screen.findChild<QPushButton *>("book-search-replace-all")
            || !screen.findChild<QPushButton *>("book-search-replace-all")->isEnabled());
        QCOMPARE(
            test::section<StatisticsSection>(screen.state())->sources()->documents().size(), 1);
    }
};

MORVANE_TEST(TestWorkspaceScreenSearch)
#include "tst_workspace_screen_search.moc"
