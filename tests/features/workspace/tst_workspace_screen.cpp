#include "app/morvane_book_sections.h"
#include "core/ui/morvane_overlay_layer.h"
#include "core/ui/morvane_side_sheet.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/characters_section.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/canvas_slots.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/edits/presentation/edits_section.h"
#include "features/history/application/project_history_service.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/domain/book_note.h"
#include "features/notes/presentation/notes_section.h"
#include "features/pdf_export/application/pdf_document_codec.h"
#include "features/pdf_export/application/pdf_export_service.h"
#include "features/pdf_export/application/pdf_output_gateway.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/presentation/search_section.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/presentation/statistics_section.h"
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/application/text_analysis_controller.h"
#include "features/text_analysis/domain/composite_known_words.h"
#include "features/text_analysis/presentation/spelling_section.h"
#include "features/text_analysis/presentation/text_analysis_host.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/live_change_marks.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/page_change.h"
#include "features/workspace/infrastructure/workspace_panel_store.h"
#include "features/workspace/presentation/manuscript_editor.h"
#include "features/workspace/presentation/navigation_list_view.h"
#include "features/workspace/presentation/working_changes_panel.h"
#include "features/workspace/presentation/working_changes_section.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "scripted_repository.h"
#include "support/book_section_of.h"
#include "support/project_book_fixture.h"
#include "support/recording_section.h"
#include "support/test_registry.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

// Counts the chapters of the book it is given, on whatever thread typesets.
class CountingPdfCodec : public PdfDocumentCodec
{
public:
    QByteArray encode(const PdfBook &book) const override
    {
        chapters.storeRelaxed(int(book.documents.size()));
        return QByteArrayLiteral("%PDF-");
    }
    void paint(const PdfBook &, QPagedPaintDevice &) const override { }
    mutable QAtomicInt chapters;
};

// Typesets only once the test lets it: an export of a long book that takes its time.
class HeldPdfCodec : public PdfDocumentCodec
{
public:
    QByteArray encode(const PdfBook &) const override
    {
        ++started;
        released.acquire();
        return QByteArrayLiteral("%PDF-");
    }
    void paint(const PdfBook &, QPagedPaintDevice &) const override { }
    mutable QAtomicInt started;
    mutable QSemaphore released;
};

class AcceptingPdfGateway : public PdfOutputGateway
{
public:
    QFuture<bool> save(QByteArray, QString) override
    {
        ++saves;
        return QtFuture::makeReadyFuture(true);
    }
    QFuture<bool> print(PdfPrintJob) override { return QtFuture::makeReadyFuture(true); }
    int saves = 0;
};

struct ScreenFixture
{
    explicit ScreenFixture(int chapters = 3)
        : book(chapters)
        , repository(book.repository())
    {
        progress.begin(ProjectOpenIntent::open);
        QObject::connect(&progress, &ProjectOpenProgress::changed, &progress, [this] {
            stages.append(progress.isRunning() ? int(progress.stage()) : -1);
            // The curtain lifts off what the screen shows at that moment.
            if (!progress.isRunning() && screen && overlay())
                coveredWhenTheCurtainLifted = overlay()->isVisible();
        });
    }

    WorkspaceScreen &open(std::chrono::milliseconds autosave = 60000ms)
    {
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &repository;
        inputs.progress = &progress;
        inputs.sections = sections ? sections : morvaneBookSections();
        inputs.leave = [this](const QString &location) { left.append(location); };
        inputs.autosaveDebounce = autosave;
        inputs.pdf = pdf;
        inputs.windowShown = windowShown;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1300, 800);
        if (!windowShown)
            screen->show();
        return *screen;
    }

    void revealed() const { QTRY_VERIFY(screen->isRevealed()); }
    QWidget *overlay() const
    {
        return screen->findChild<QWidget *>(QStringLiteral("workspace-loading-overlay"));
    }
    // Types Cyrillic text at the caret as the keyboard sends it.
    void type(const QString &text) const
    {
        VirtualizedDocumentEditor *editor = screen->pageEditor();
        MorvaneEditorController &controller = *screen->state().bookSession()->documentController();
        controller.selectTextRange(controller.blocks().constFirst().id(), 0, 0);
        editor->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
        }
    }
    bool shown(const QString &text) const
    {
        for (QLabel *label : screen->window()->findChildren<QLabel *>()) {
            if (label->text() == text)
                return true;
        }
        return false;
    }
    QString noticeText() const
    {
        for (QLabel *label : screen->window()->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("Главу")))
                return label->text();
        }
        return {};
    }

    test::ProjectBookFixture book;
    test::ScriptedRepository repository;
    ProjectOpenProgress progress;
    std::optional<bool> coveredWhenTheCurtainLifted;
    QList<int> stages;
    QStringList left;
    PdfExportService *pdf = nullptr;
    // With it the screen is not shown by open(): the test puts it on screen.
    std::function<QFuture<void>()> windowShown;
    // The program's when none.
    BookSectionsMaker sections;
    std::unique_ptr<WorkspaceScreen> screen;
};

// The chapters' files the reveal reads come at once; those the book's reading after the reveal
// reads wait until the test lets them go. How many files the reveal read.
std::shared_ptr<int> holdTheReadingAfterTheReveal(ScreenFixture &f, WorkspaceScreen &screen)
{
    auto readForReveal = std::make_shared<int>(-1);
    QObject::connect(
        &screen.state(), &WorkspaceScreenState::revealed, &screen, [&f, readForReveal] {
            *readForReveal = f.repository.count(QStringLiteral("readChapterFile"));
            f.repository.hold(QStringLiteral("readChapterFile"));
        });
    return readForReveal;
}

} // namespace

class TestWorkspaceScreen : public QObject
{
    Q_OBJECT

private slots:
    // A start-up that cannot finish leaves the book unshown and says why in the cover's place,
    // with the way back to the books; the opening's curtain goes. A chapter that cannot be read
    // does not end it (the book opens without it): the book session going while the whole book is
    // read does.
    void aStartUpThatFailsSaysWhyOnTheCover()
    {
        ScreenFixture f;
        const auto held = std::make_shared<QPromise<MorvaneDocument>>();
        f.repository.chapterReads
            = [held](const QString &chapterId) -> std::optional<QFuture<MorvaneDocument>> {
            if (chapterId != QStringLiteral("c2"))
                return std::nullopt;
            held->start();
            return held->future();
        };
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(held->future().isStarted());
        screen.state().bookSession()->dispose();
        held->future().cancel();
        held->finish();
        QTRY_VERIFY(screen.findChild<QLabel *>(QStringLiteral("workspace-start-up-failure")));
        QVERIFY(!screen.findChild<QLabel *>(QStringLiteral("workspace-start-up-failure"))
                     ->text()
                     .isEmpty());
        QVERIFY(f.shown(QStringLiteral("Не удалось открыть книгу")));
        QVERIFY(f.overlay()->isVisible());
        QVERIFY(!screen.isRevealed());
        QVERIFY(!f.progress.isRunning());
        // Widgets put on a shown cover show at the window's next turn.
        auto *leave = screen.findChild<QPushButton *>(QStringLiteral("workspace-start-up-leave"));
        QVERIFY(leave);
        QTRY_VERIFY(leave->isVisible());
        leave->click();
        QTRY_COMPARE(f.left, QStringList { QStringLiteral("/") });
    }

    // The book stays behind its cover until its chapters are read, its pages measured and the
    // open chapter laid out; the curtain follows the stages and goes at the reveal, and the
    // working changes are read after it.
    void theBookIsRevealedOnlyWhenItsPagesAreKnown()
    {
        ScreenFixture f;
        f.repository.hold("readChapter");
        WorkspaceScreen &screen = f.open();
        QVERIFY(f.overlay() && f.overlay()->isVisible());
        QTRY_VERIFY(screen.isInitialLayoutReady());
        QTest::qWait(50);
        // The layout is ready, but the pages of c2 and c3 are not measured yet.
        QVERIFY(!screen.isRevealed());
        QVERIFY(f.overlay()->isVisible());
        QVERIFY(f.progress.isRunning());
        QCOMPARE(f.progress.stage(), ProjectOpenStage::pages);
        // Hashing every file of a book just unpacked would hold the processors the reveal wants.
        QCOMPARE(f.repository.count("readWorkingChanges"), 0);

        f.repository.release("readChapter");
        f.revealed();
        QTRY_COMPARE(f.repository.count("readWorkingChanges"), 1);
        QVERIFY(!f.overlay()->isVisible());
        QVERIFY(!f.progress.isRunning());
        QCOMPARE(f.coveredWhenTheCurtainLifted, std::optional(false));
        QCOMPARE(f.stages,
            (QList<int> { int(ProjectOpenStage::chapters), int(ProjectOpenStage::pages), -1 }));
        QCOMPARE(screen.state().pagination().pageCounts().keys().size(), 3);
        QCOMPARE(screen.pageEditor()->settings().chaptersAfter.size(), 2);
        QVERIFY(screen.state().bookSession()
            && test::section<WorkingChangesSection>(screen.state())->changes()
            && screen.state().panelStore());
        QVERIFY(test::section<EditsSection>(screen.state())->edits()
            && test::section<EditsSection>(screen.state())->service()
            && test::section<SpellingSection>(screen.state())->dictionary());
        // The dictionary waits for the reveal so that the first frame does not.
        QTRY_VERIFY(test::section<SpellingSection>(screen.state())->dictionary()->isLoaded());
    }

    // A book whose window is still to be shown is revealed in the window's own frames: the first
    // one draws the cover over the book laid out behind it, however long the window takes to
    // come. Turns of a hidden window are no frames.
    void aWindowStillToBeShownRevealsTheBookInItsFrames()
    {
        ScreenFixture f;
        QPromise<void> shown;
        shown.start();
        f.windowShown = [future = shown.future()] { return future; };
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(screen.state().isPrepared() && screen.isLaidOut());
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!screen.isRevealed());

        struct CoverPaints : QObject
        {
            WorkspaceScreen *screen = nullptr;
            int beforeReveal = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && !screen->isRevealed())
                    ++beforeReveal;
                return false;
            }
        } cover;
        cover.screen = &screen;
        f.overlay()->installEventFilter(&cover);
        screen.show();
        shown.finish();
        f.revealed();
        QVERIFY(cover.beforeReveal > 0);
    }

    // Behind the cover the open chapter is laid out first, then the outline is made, then the
    // book is shown: at the reveal the outline is on screen with every chapter, while the list
    // of changes, which the author has not asked for, is not made at all.
    void theOutlineIsMadeAfterTheChapterAndBeforeTheReveal()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        QVERIFY(!screen.navigation());
        QList<QString> order;
        QObject::connect(screen.manuscript(), &ManuscriptEditor::initialLayoutReady, &screen, [&] {
            // Later layouts (the book's pages arriving) are reported the same way.
            if (order.isEmpty())
                order.append(screen.navigation() ? "outline first" : "chapter");
        });
        int listedAtReveal = -1;
        bool outlineShownAtReveal = false;
        QObject::connect(&screen.state(), &WorkspaceScreenState::revealed, &screen, [&] {
            order.append(QStringLiteral("reveal"));
            outlineShownAtReveal = screen.navigation() && screen.navigation()->isVisible();
            if (screen.navigation())
                listedAtReveal = screen.navigation()->chapterList()->model()->rowCount();
        });
        f.revealed();
        QCOMPARE(order, (QList<QString> { "chapter", "reveal" }));
        QVERIFY(outlineShownAtReveal);
        QVERIFY(listedAtReveal >= 3);
        QVERIFY(!screen.findChild<WorkingChangesPanel *>());
    }

    // Every side panel opens right after the reveal, made at that moment, and shows what its
    // service heard before it existed: a note and a character added, a change typed.
    void everySidePanelOpensWithWhatCameBeforeIt_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("content");
        QTest::newRow("search") << "search"
                                << "book-search-inspector";
        QTest::newRow("agent") << "agent"
                               << "agent-inspector-placeholder";
        QTest::newRow("notes") << "notes"
                               << "note-cell-n1";
        QTest::newRow("tasks") << "tasks"
                               << "tasks-panel";
        QTest::newRow("characters") << "characters"
                                    << "characters-panel";
        QTest::newRow("statistics") << "statistics"
                                    << "statistics-panel";
        QTest::newRow("history") << "history"
                                 << "versions-panel";
        QTest::newRow("changes") << "changes"
                                 << "";
    }
    void everySidePanelOpensWithWhatCameBeforeIt()
    {
        QFETCH(QString, section);
        QFETCH(QString, content);
        ScreenFixture f;
        WorkspaceScreen &screen = f.open(100ms);
        f.revealed();
        resultOf(test::section<NotesSection>(screen.state())
                     ->notes()
                     ->add(BookNote(QStringLiteral("n1"), std::nullopt,
                         QStringLiteral("Проверить даты"), QString(), UtcTime::now())));
        resultOf(test::section<CharactersSection>(screen.state())
                     ->service()
                     ->create(QStringLiteral("Анна")));
        f.type(QStringLiteral("Ночь. "));
        QTRY_COMPARE(screen.pageChanges().size(), 1);
        QVERIFY(!screen.findChild<WorkingChangesPanel *>());

        if (section == QLatin1String("changes")) {
            screen.toggleChanges();
            auto *panel = screen.findChild<WorkingChangesPanel *>();
            QVERIFY(panel && panel->isVisible());
            QCOMPARE(panel->total(), 1);
            return;
        }
        screen.togglePanelSection(section);
        QCOMPARE(screen.openSectionId(), std::optional(section));
        auto *shown = screen.findChild<QWidget *>(content);
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        if (section == QLatin1String("characters")) {
            auto *count = screen.findChild<QLabel *>(QStringLiteral("characters-count"));
            QVERIFY(count && count->text().contains(u'1'));
        }
    }

    // The cast opens with the book: its names are known words, and their mentions in the open
    // chapter are laid over the text.
    void theCastIsWiredToSpellingAndTheEditor()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        QVERIFY(test::section<CharactersSection>(screen.state())->characters()
            && test::section<CharactersSection>(screen.state())->service());
        QTRY_VERIFY(test::section<CharactersSection>(screen.state())->characters()->isLoaded());
        QVERIFY(!test::section<SpellingSection>(screen.state())
                     ->knownWords()
                     ->contains(QStringLiteral("текста")));
        resultOf(test::section<CharactersSection>(screen.state())
                     ->service()
                     ->create(QStringLiteral("Текст")));
        QVERIFY(test::section<SpellingSection>(screen.state())
                    ->knownWords()
                    ->contains(QStringLiteral("текста")));
        MorvaneEditorController &controller = *screen.state().bookSession()->documentController();
        QTRY_COMPARE(controller.transientHighlights().size(), 1);
        const DocumentTextHighlight mention = controller.transientHighlights().first();
        QCOMPARE(mention.kind(), QStringLiteral("character"));
        QCOMPARE(mention.start(), 0);
        QCOMPARE(mention.end(), 5);
    }

    // Spelling follows the open chapter: a misspelt word typed in the first chapter and then in
    // the second is found in each, by the one analysis attached to whichever chapter is open.
    void spellingFollowsTheOpenChapter()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        QTRY_VERIFY(test::section<SpellingSection>(screen.state())->host()->controller());
        TextAnalysisController &analysis
            = *test::section<SpellingSection>(screen.state())->host()->controller();
        const auto misspeltIn = [&](const QString &blockId) {
            for (const TextDiagnostic &found : analysis.diagnosticsForBlock(blockId)) {
                if (found.range().start() == 0 && found.range().end() == 5)
                    return true;
            }
            return false;
        };
        f.type(QStringLiteral("Кашкп "));
        QTRY_VERIFY(misspeltIn(QStringLiteral("c1-b1")));

        screen.state().pagination().selectChapter(QStringLiteral("c2"));
        QTRY_COMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c2"));
        QTRY_VERIFY(screen.state().bookSession()->documentController()
            && screen.state().bookSession()->documentController()->document().id() == "c2");
        f.type(QStringLiteral("Кашкп "));
        QTRY_VERIFY(misspeltIn(QStringLiteral("c2-b1")));
    }

    // A change bar appears with the first letter typed, the saved change is listed at the left,
    // and reverting the block from its bar brings the text back and empties the list.
    void changeBarsFollowTypingAndRevert()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open(100ms);
        f.revealed();
        MorvaneEditorController &controller = *screen.state().bookSession()->documentController();
        const QString before = controller.blocks().constFirst().text();
        QTRY_VERIFY(
            test::section<WorkingChangesSection>(screen.state())->changes()->changes().isEmpty());
        QVERIFY(screen.pageChanges().isEmpty());

        f.type(QStringLiteral("Ночь. "));
        QVERIFY(test::section<WorkingChangesSection>(screen.state())
                    ->marks()
                    ->marks()
                    .contains(QStringLiteral("c1-b1")));
        QTRY_COMPARE(screen.pageChanges().size(), 1);
        QCOMPARE(screen.pageChanges().constFirst().chapterId, QStringLiteral("c1"));
        screen.toggleChanges();
        auto *panel = screen.findChild<WorkingChangesPanel *>();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->total(), 1);

        const auto choice = test::section<WorkingChangesSection>(screen.state())
                                ->marks()
                                ->choiceFor(QStringLiteral("c1-b1"));
        QVERIFY(choice && choice->canRevert);
        test::section<WorkingChangesSection>(screen.state())
            ->marks()
            ->revertBlock(QStringLiteral("c1-b1"));
        QCOMPARE(controller.blocks().constFirst().text(), before);
        QTRY_VERIFY(
            test::section<WorkingChangesSection>(screen.state())->changes()->changes().isEmpty());
        QTRY_COMPARE(panel->total(), 0);
        QVERIFY(test::section<WorkingChangesSection>(screen.state())->marks()->marks().isEmpty());
    }

    // The author fixes the changes from the panel and writes on: while the fixation runs, the
    // comment field and the button are out of use, and the keyboard must come back to the text
    // rather than stay with the next button, where the words typed after it were lost.
    void fixingTheChangesGivesTheKeyboardBackToTheText()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open(100ms);
        f.revealed();
        screen.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen.window()));
        f.type(QStringLiteral("Ночь. "));
        QTRY_COMPARE(screen.pageChanges().size(), 1);
        screen.toggleChanges();
        auto *panel = screen.findChild<WorkingChangesPanel *>();
        QVERIFY(panel && panel->isVisible());
        QTRY_COMPARE(panel->total(), 1);
        panel->commentField()->setFocus();
        panel->commentField()->setPlainText(QStringLiteral("Ночь"));
        QTest::mouseClick(panel->fixateButton(), Qt::LeftButton);
        QTRY_VERIFY(
            test::section<WorkingChangesSection>(screen.state())->changes()->changes().isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), screen.pageEditor());
    }

    // New settings reach the open book: a larger type is measured again into more pages and
    // laid out in the editor, and the title follows.
    void savedSettingsReachTheOpenBook()
    {
        ScreenFixture f(1);
        WorkspaceScreen &screen = f.open();
        f.revealed();
        MorvaneEditorController &controller = *screen.state().bookSession()->documentController();
        std::optional<QString> last = QStringLiteral("c1-b1");
        for (int i = 0; i < 40; ++i)
            last = controller.insertBlockAfter(
                last, QStringLiteral("Слово за словом. ").repeated(12));
        resultOf(screen.measureBookPagination());
        const int pagesBefore
            = screen.state().pagination().pageCounts().value(QStringLiteral("c1"));
        QSignalSpy titles(&screen.state(), &WorkspaceScreenState::titleChanged);

        const DocumentAppearance look = screen.project().documentAppearance();
        const ProjectSession bigger
            = screen.project()
                  .withTitle(QStringLiteral("Другой сад"))
                  .withDocumentAppearance(look.withTypography(
                      look.typography().withFontSizePt(look.typography().fontSizePt() * 2)));
        screen.applyProjectSettings(bigger);
        QCOMPARE(screen.project().title(), QStringLiteral("Другой сад"));
        QTRY_VERIFY(
            screen.state().pagination().pageCounts().value(QStringLiteral("c1")) > pagesBefore);
        QCOMPARE(screen.pageEditor()->settings().appearance, bigger.documentAppearance());
        QTRY_VERIFY(!titles.isEmpty());
        QCOMPARE(titles.last().at(0).toString(), QStringLiteral("Другой сад"));
    }

    // Pages made, deleted and moved from the structure keep the selection and the book's page
    // numbering in line; deleting the open chapter opens its neighbour and forgets its pages.
    void structureEditsKeepThePagesInLine()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        WorkspacePagination &pages = screen.state().pagination();
        QTRY_COMPARE(pages.pageStructure().size(), 1);
        pages.createPageAfter(0);
        QCOMPARE(pages.selectedPage(), 2);
        QTRY_COMPARE(pages.pageStructure().size(), 2);
        pages.createPageAfter(1);
        QTRY_COMPARE(pages.pageStructure().size(), 3);
        pages.deletePage(2);
        QCOMPARE(pages.selectedPage(), 2);
        QTRY_COMPARE(pages.pageStructure().size(), 2);
        pages.deletePage(0);
        QCOMPARE(pages.selectedPage(), 1);
        QTRY_COMPARE(pages.pageStructure().size(), 1);
        // The only page stays.
        pages.deletePage(0);
        QCOMPARE(pages.pageStructure().size(), 1);

        pages.createPageAfter(0);
        QTRY_COMPARE(pages.pageStructure().size(), 2);
        QVERIFY(resultOf(pages.movePageToChapter(1, QStringLiteral("c2"))));
        QTRY_COMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c2"));
        QCOMPARE(pages.pageCounts().value(QStringLiteral("c1")), 1);

        resultOf(pages.deleteChapter(QStringLiteral("c2")));
        QVERIFY(screen.state().bookSession()->openChapterId() != QStringLiteral("c2"));
        QVERIFY(!pages.pageCounts().contains(QStringLiteral("c2")));
        QCOMPARE(pages.expandedChapterId(),
            std::optional(screen.state().bookSession()->openChapterId()));
        QCOMPARE(pages.selectedPage(), 1);
    }

    void leavingBeforeTheRevealLiftsTheCurtain()
    {
        ScreenFixture f;
        f.repository.hold("readOutline");
        f.open();
        QTest::qWait(20);
        QVERIFY(f.progress.isRunning());
        f.screen.reset();
        QVERIFY(!f.progress.isRunning());
        f.repository.release("readOutline");
    }

    // A chapter that cannot be read does not keep the book hidden: the author is told which one
    // and why, and works on with the others, numbered as if it were not there.
    void anUnreadableChapterIsNamedAndTheBookStillOpens_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("reason");
        // Empty: the repository refuses the chapter without reaching its file.
        QTest::newRow("refused") << QByteArray() << QStringLiteral("«Глава c2»")
                                 << QStringLiteral("файл главы повреждён.");
        QTest::newRow("cut off after the title")
            << QByteArray("{\"schemaVersion\":1,\"id\":\"c2\",\"type\":\"chapter\","
                          "\"title\":\"Глава c2\",\"blocks\":[{\"id\":\"c2-b1\",\"te")
            << QStringLiteral("«Глава c2»") << QStringLiteral("повреждён");
        // A chapter whose title cannot be read either is not named by its id.
        QTest::newRow("not JSON at all")
            << QByteArray("\x01\x02 шум") << QStringLiteral("Главу не удалось прочитать")
            << QStringLiteral("повреждён");
        QTest::newRow("no blocks")
            << QByteArray("{\"schemaVersion\":1,\"id\":\"c2\",\"type\":\"chapter\","
                          "\"title\":\"Глава c2\"}")
            << QStringLiteral("«Глава c2»") << QStringLiteral("документ без списка блоков");
    }
    void anUnreadableChapterIsNamedAndTheBookStillOpens()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        ScreenFixture f;
        if (file.isEmpty()) {
            f.repository.failNext("readChapter", reason);
        } else {
            const ProjectWorkspace workspace(f.book.session().workspacePath());
            QFile chapter(workspace.absolutePath(ProjectWorkspace::documentPath("c2")));
            QVERIFY(chapter.open(QIODevice::WriteOnly | QIODevice::Truncate));
            chapter.write(file);
        }
        WorkspaceScreen &screen = f.open();
        f.revealed();
        QTRY_VERIFY(f.noticeText().contains(named));
        QVERIFY2(f.noticeText().contains(reason), qPrintable(f.noticeText()));
        // The book's inner files are nobody's business but the program's.
        QVERIFY2(!f.noticeText().contains(u"content/") && !f.noticeText().contains(u".json")
                && !f.noticeText().contains(u"«c2»"),
            qPrintable(f.noticeText()));
        QCOMPARE(screen.state().bookSession()->outline().chapters().size(), 3);
        QVERIFY(!screen.state().pagination().pageCounts().contains("c2"));
        QCOMPARE(screen.state().pagination().snapshot()->firstPageOf("c3"), 3);
    }

    // The book's settings changed while it was still being measured: the later measurement
    // stands, even when the earlier one finishes after it.
    void aLaterMeasurementWinsOverAnEarlierOneFinishingLast()
    {
        ScreenFixture f;
        QList<std::shared_ptr<QPromise<MorvaneDocument>>> c2Reads;
        f.repository.chapterReads
            = [&c2Reads](const QString &id) -> std::optional<QFuture<MorvaneDocument>> {
            if (id != QStringLiteral("c2"))
                return std::nullopt;
            auto read = std::make_shared<QPromise<MorvaneDocument>>();
            read->start();
            c2Reads.append(read);
            return read->future();
        };
        WorkspaceScreen &screen = f.open();
        QTRY_COMPARE(c2Reads.size(), 1);
        const QFuture<void> later = screen.measureBookPagination();
        QCOMPARE(c2Reads.size(), 2);

        QList<MorvaneBlock> blocks;
        for (int i = 0; i < 60; ++i) {
            blocks.append(MorvaneBlock::plain(QStringLiteral("c2-p%1").arg(i),
                MorvaneBlockType::paragraph, QStringLiteral("Слово за словом. ").repeated(12)));
        }
        c2Reads.at(1)->addResult(MorvaneDocument("c2", "Глава c2", blocks));
        c2Reads.at(1)->finish();
        resultOf(later);
        const int longer = screen.state().pagination().pageCounts().value("c2");
        QVERIFY(longer > 1);
        QVERIFY(!screen.isRevealed());

        c2Reads.at(0)->addResult(test::oneParagraphChapter("c2", "Глава c2", "Коротко."));
        c2Reads.at(0)->finish();
        f.revealed();
        QCOMPARE(screen.state().pagination().pageCounts().value("c2"), longer);
        QCOMPARE(screen.state().pagination().snapshot()->firstPageOf("c3"), 2 + longer);
    }

    // A book reopened unchanged is shown from what was measured of it the last time, before its
    // far chapters are decoded: every chapter has its pages from the start. The far chapters
    // follow; until they are in, a search says it is loading, and then the find and the
    // statistics have every chapter.
    void aReopenedBookIsShownBeforeAllOfItIsRead()
    {
        ScreenFixture f(8);
        f.repository.filesUndecoded = true;
        f.open();
        QTRY_VERIFY(f.screen->isBookRead());
        f.screen.reset();
        f.repository.calls.clear();

        WorkspaceScreen &screen = f.open();
        const std::shared_ptr<int> readForReveal = holdTheReadingAfterTheReveal(f, screen);
        f.revealed();
        QVERIFY(!screen.isBookRead());
        QCOMPARE(*readForReveal, 7);
        QCOMPARE(screen.state().pagination().pageCounts().size(), 8);
        QCOMPARE(screen.pageEditor()->settings().chaptersAfter.size(), 7);
        QTRY_VERIFY(screen.hasStartedDeferredLoads());
        BookSearchController &search = *test::section<SearchSection>(screen.state())->controller();
        search.setQuery(QStringLiteral("Текст"));
        QVERIFY(search.isLoading());

        f.repository.release("readChapterFile");
        QTRY_VERIFY(screen.isBookRead());
        // Only the chapters not decoded for the reveal were read again.
        QCOMPARE(f.repository.count("readChapterFile"), 7 + 5);
        QCOMPARE(
            test::section<StatisticsSection>(screen.state())->sources()->documents().size(), 8);
        QTRY_VERIFY(!search.isLoading());
        QTRY_COMPARE(search.result().total, 8);
    }

    // A book opened for the first time is shown before all of it is measured: the chapters not
    // decoded for the reveal are counted by an estimate until the measurement after it, and no
    // page number that depends on them is shown as fact meanwhile: the total is marked as a
    // guess, such a chapter shows no count, and the canvas numbers no page after the first of
    // them. Measured, every number is the book's own.
    void aFirstOpeningShowsNoGuessAsAPageNumber()
    {
        ScreenFixture f(8);
        f.repository.filesUndecoded = true;
        // Texts of their own: no opening before this one measured these chapters' files.
        const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (int i = 1; i <= 8; ++i) {
            const QString id = QStringLiteral("c%1").arg(i);
            resultOf(f.book.repository().save(f.book.session(),
                test::oneParagraphChapter(id, QStringLiteral("Глава ") + id,
                    QStringLiteral("Текст %1 %2").arg(id, mark).repeated(i * 40))));
        }
        WorkspaceScreen &screen = f.open();
        holdTheReadingAfterTheReveal(f, screen);
        f.revealed();
        QVERIFY(!screen.isBookRead());
        const WorkspacePagination &pagination = screen.state().pagination();
        const QSet<QString> guessed { "c4", "c5", "c6", "c7", "c8" };
        QCOMPARE(pagination.estimatedCounts(), guessed);
        const auto totalShown = [&screen] {
            const QList<QLabel *> metrics
                = screen.findChild<QWidget *>(QStringLiteral("manuscript-metrics"))
                      ->findChildren<QLabel *>();
            return metrics.at(2)->text();
        };
        QTRY_VERIFY(totalShown().startsWith(QStringLiteral("≈")));
        auto *navigation = screen.findChild<WorkspaceNavigation *>();
        QVERIFY(navigation);
        for (const ChapterEntry &entry : navigation->outline().entries)
            QCOMPARE(entry.pageCount.has_value(), !guessed.contains(entry.id));
        const auto numbered = [&screen] {
            const CanvasSlots &canvas = screen.pageEditor()->canvasSlots();
            int known = 0;
            while (known < canvas.totalSlots() && canvas.pageNumberOf(known) == known + 1)
                ++known;
            return std::pair(known, canvas.totalSlots());
        };
        const int c4Ends = pagination.snapshot()->firstPageOf("c5") - 1;
        QCOMPARE(numbered().first, c4Ends);
        QVERIFY(!screen.pageEditor()->canvasSlots().pageNumberOf(numbered().second - 1));

        f.repository.release("readChapterFile");
        QTRY_VERIFY(screen.isBookRead());
        QVERIFY(pagination.estimatedCounts().isEmpty());
        const int total = pagination.snapshot()->totalPages();
        QTRY_COMPARE(totalShown(), QString::number(total) + u' ' + pagesWord(total));
        for (const ChapterEntry &entry : navigation->outline().entries)
            QVERIFY(entry.pageCount && entry.firstPageCounted);
        QTRY_COMPARE(numbered().first, total);
        QCOMPARE(numbered().second, total);
    }

    // Words typed while a reopened book's far chapters are still being read count once the
    // reading is in: the reading holds the open chapter as it took it, and what was typed after
    // is counted from the editor, not taken as counted already.
    void wordsTypedWhileTheBookIsReadAreCounted()
    {
        ScreenFixture f(8);
        f.repository.filesUndecoded = true;
        f.open();
        QTRY_VERIFY(f.screen->isBookRead());
        f.screen.reset();
        f.repository.calls.clear();

        WorkspaceScreen &screen = f.open();
        holdTheReadingAfterTheReveal(f, screen);
        f.revealed();
        // The far chapters' reading has taken the open chapter and waits for the others.
        QTRY_VERIFY(f.repository.count("readChapterFile") > 7);
        QVERIFY(!screen.isBookRead());
        f.type(QStringLiteral("Жасмин. "));
        f.repository.release("readChapterFile");
        QTRY_VERIFY(screen.isBookRead());
        const auto counted = [&screen] {
            for (const MorvaneDocument &chapter :
                test::section<StatisticsSection>(screen.state())->sources()->documents()) {
                if (chapter.id() == QStringLiteral("c1"))
                    return chapter.blocks().constFirst().text();
            }
            return QString();
        };
        QTRY_COMPARE(counted(), QStringLiteral("Жасмин. Текст c1"));
        QCOMPARE(screen.state().bookSession()->documentController()->blocks().constFirst().text(),
            QStringLiteral("Жасмин. Текст c1"));
    }

    // An operation of the whole book that takes a while (the agent restores the book) veils the
    // text after a moment, a switch that is over by then does not; keys typed meanwhile, a new
    // paragraph among them, wait on the veil and go into the text once the book is free.
    void aLongOperationOfTheBookVeilsTheText()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        BookSession &book = *screen.state().bookSession();
        resultOf(book.openChapter(QStringLiteral("c2")));
        QVERIFY(!screen.isBookBusyShown());
        const QString snapshot
            = resultOf(f.book.repository().readHistory(f.book.session())).constFirst().id();

        f.repository.hold("restoreBook");
        const QFuture<bool> restored = book.restoreBook(snapshot);
        // Busy at once, veiled only a moment later.
        QVERIFY(book.isBusy());
        QVERIFY(!screen.isBookBusyShown());
        QTRY_VERIFY(f.repository.calls.contains("restoreBook"));
        QTRY_VERIFY(screen.isBookBusyShown());
        auto *heading = screen.findChild<QLabel *>(QStringLiteral("book-busy-heading"));
        QVERIFY(heading && heading->isVisible());
        QCOMPARE(heading->text(), QStringLiteral("Книга занята"));
        screen.pageEditor()->setFocus();
        const QList<std::pair<int, QString>> keys = { { 0, QStringLiteral("Д") },
            { Qt::Key_Return, QStringLiteral("\r") }, { 0, QStringLiteral("Ж") } };
        for (const auto &[key, text] : keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(screen.pageEditor(), &press);
        }
        f.repository.release("restoreBook");
        QVERIFY(resultOf(restored));
        QTRY_VERIFY(!screen.isBookBusyShown());
        MorvaneEditorController &controller = *book.documentController();
        QTRY_COMPARE(controller.blocks().size(), 2);
        QCOMPARE(controller.blocks().at(0).text(), QStringLiteral("Д"));
        QCOMPARE(controller.blocks().at(1).text(), QStringLiteral("ЖТекст c2"));
    }

    // Keys typed right after a chapter's deletion is confirmed go where the caret is shown. The
    // open chapter deleted, its text is veiled at once and the card shows what is typed, which
    // then goes into the next chapter at the caret shown there; another chapter deleted, they go
    // in at the open chapter's caret.
    void keysTypedWhileAChapterIsDeleted_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<bool>("veiledAtOnce");
        QTest::addColumn<QString>("openAfter");
        QTest::addColumn<QString>("textAfter");
        QTest::newRow("the open chapter") << "c1" << true << "c2"
                                          << "ДЖТекст c2";
        QTest::newRow("another chapter") << "c2" << false << "c1"
                                         << "ТекстДЖ c1";
    }
    void keysTypedWhileAChapterIsDeleted()
    {
        QFETCH(QString, deleted);
        QFETCH(bool, veiledAtOnce);
        QFETCH(QString, openAfter);
        QFETCH(QString, textAfter);
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        BookSession &book = *screen.state().bookSession();
        book.documentController()->selectTextRange(QStringLiteral("c1-b1"), 5, 5);
        screen.pageEditor()->setFocus();

        f.repository.hold("deleteChapter");
        screen.navigation()->actions().deleteChapter(deleted);
        QVERIFY(book.isBusy());
        QCOMPARE(screen.isBookBusyShown(), veiledAtOnce);
        if (veiledAtOnce) {
            QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("book-busy-heading"))->text(),
                QStringLiteral("Удаляем главу «Глава c1»"));
        }
        QTRY_VERIFY(f.repository.calls.contains("deleteChapter " + deleted));
        for (const QString &letter : { QStringLiteral("Д"), QStringLiteral("Ж") }) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, letter);
            QApplication::sendEvent(
                QApplication::focusWidget() ? QApplication::focusWidget() : screen.pageEditor(),
                &press);
        }
        if (veiledAtOnce) {
            QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("book-busy-typed"))->text(),
                QStringLiteral("Набрано: «ДЖ»"));
        }
        f.repository.release("deleteChapter");
        QTRY_VERIFY(!book.isBusy());
        QTRY_VERIFY(!screen.isBookBusyShown());

        QCOMPARE(book.openChapterId(), openAfter);
        MorvaneEditorController &controller = *book.documentController();
        QTRY_COMPARE(controller.blocks().constFirst().text(), textAfter);
        // The caret is shown right after what was typed, and the text has the keyboard.
        const int typedEnd = int(textAfter.indexOf(QStringLiteral("ДЖ"))) + 2;
        QVERIFY(controller.selection());
        QCOMPARE(controller.selection()->extentBlockId(), controller.blocks().constFirst().id());
        QCOMPARE(controller.selection()->extentOffset(), typedEnd);
        QTRY_COMPARE(QApplication::focusWidget(), screen.pageEditor());
    }

    // The history's figures are for the statistics section: they are not read while the book is
    // still behind its cover.
    void theHistoryIsReadOnlyOnceTheBookIsShown()
    {
        ScreenFixture f;
        f.repository.hold("readChapter");
        f.open();
        QTRY_COMPARE(f.progress.stage(), ProjectOpenStage::pages);
        QCOMPARE(f.repository.count("readHistory"), 0);
        f.repository.release("readChapter");
        f.revealed();
        QTRY_COMPARE(f.repository.count("readHistory"), 1);
    }

    // What the author types is in the project when the book is closed, even before the autosave
    // would have written it; the save indicator shows the way there.
    void closingSavesEveryWordFirst()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        QSignalSpy states(&screen.state(), &WorkspaceScreenState::saveStateChanged);
        f.type(QStringLiteral("Ночь"));
        QTRY_VERIFY(!states.isEmpty());
        QCOMPARE(states.last().at(0).value<SaveStatus>(), SaveStatus::pending);

        resultOf(screen.closeProject(QStringLiteral("/")));
        QCOMPARE(f.left, QStringList { "/" });
        QVERIFY(f.book.storedChapter("c1").blocks().constFirst().text().contains(
            QStringLiteral("Ночь")));
        QTRY_COMPARE(states.last().at(0).value<SaveStatus>(), SaveStatus::saved);
        QVERIFY(states.last().at(1).value<std::optional<UtcTime>>().has_value());
    }

    // Closing, every section first hands over what its sheets hold, then what it holds, and the
    // book is saved after both: what a sheet hands over as it goes is in the chapter saved.
    void theSectionsHandOverTheirSheetsBeforeTheBookCloses()
    {
        ScreenFixture f;
        QStringList log;
        f.sections = test::sectionsRecordedIn(log, [&f](test::RecordingSection &recording) {
            recording.closesSheets = [&f] {
                MorvaneEditorController &controller
                    = *f.screen->state().bookSession()->documentController();
                controller.replaceTextRange(
                    controller.blocks().constFirst().id(), 0, 0, QStringLiteral("Сон. "));
            };
        });
        WorkspaceScreen &screen = f.open();
        f.revealed();
        QVERIFY(resultOf(screen.saveBeforeClosing()));
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^(closing|written)$"))),
            QStringList({ "closing", "written" }));
        QCOMPARE(f.book.storedChapter("c1").blocks().constFirst().text(),
            QStringLiteral("Сон. Текст c1"));
    }

    void aFailedSaveKeepsTheAuthorInTheBook()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        f.type(QStringLiteral("Ветер"));
        f.repository.failNext("save", QStringLiteral("Диск переполнен."));
        resultOf(screen.closeProject(QStringLiteral("/?action=open")));
        QVERIFY(f.left.isEmpty());
        QTRY_VERIFY(!screen.window()->findChildren<QLabel *>().isEmpty());
        bool shown = false;
        for (QLabel *label : screen.window()->findChildren<QLabel *>())
            shown = shown || label->text().contains(QStringLiteral("диск переполнен."));
        QVERIFY(shown);

        resultOf(screen.closeProject(QStringLiteral("/?action=open")));
        QCOMPARE(f.left, QStringList { "/?action=open" });
    }

    // Switching chapters hands the page editor the new chapter, numbered after the ones before.
    void theCanvasFollowsTheOpenChapter()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        QSignalSpy titles(&screen.state(), &WorkspaceScreenState::titleChanged);
        screen.state().pagination().activateChapter("c3");
        QTRY_COMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c3"));
        QTRY_COMPARE(
            screen.pageEditor()->controller(), screen.state().bookSession()->documentController());
        QCOMPARE(screen.pageEditor()->settings().firstPageNumber, 3);
        QCOMPARE(screen.pageEditor()->settings().chaptersBefore.size(), 2);
        QVERIFY(screen.pageEditor()->settings().chaptersAfter.isEmpty());
        // Titles published while the chapter was still being read name the one before.
        QTRY_VERIFY(!titles.isEmpty()
            && titles.last().at(1).value<std::optional<QString>>()
                == std::optional<QString>("Глава c3"));
        QCOMPARE(titles.last().at(0).toString(), f.book.session().title());
    }

    // An export writes the book as the author sees it, the words not yet autosaved included; a
    // save that fails stops it before anything is written, and says why.
    void pdfExportSavesFirstAndStopsOnAFailedSave_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<QString>("notice");
        QTest::newRow("saved") << false << "Книга экспортирована в PDF.";
        QTest::newRow("save failed") << true << "Не удалось экспортировать PDF: диск переполнен.";
    }

    void pdfExportSavesFirstAndStopsOnAFailedSave()
    {
        QFETCH(bool, saveFails);
        QFETCH(QString, notice);
        auto codec = std::make_shared<CountingPdfCodec>();
        auto gateway = std::make_shared<AcceptingPdfGateway>();
        PdfExportService pdf(codec, gateway);
        ScreenFixture f;
        f.pdf = &pdf;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        f.type(QStringLiteral("Гроза"));
        if (saveFails)
            f.repository.failNext("save", QStringLiteral("Диск переполнен."));
        resultOf(screen.exportPdf());
        QTRY_VERIFY(f.shown(notice));
        QCOMPARE(gateway->saves, saveFails ? 0 : 1);
        if (!saveFails) {
            QCOMPARE(codec->chapters.loadRelaxed(), 3);
            QVERIFY(f.book.storedChapter("c1").blocks().constFirst().text().contains("Гроза"));
        }
    }

    // A long book takes seconds to typeset before the save dialog opens: the author is told it
    // is under way, and pressing again meanwhile starts no second export.
    void aRunningExportSaysSoAndIsNotStartedTwice()
    {
        auto codec = std::make_shared<HeldPdfCodec>();
        auto gateway = std::make_shared<AcceptingPdfGateway>();
        PdfExportService pdf(codec, gateway);
        ScreenFixture f;
        f.pdf = &pdf;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        const QFuture<void> first = screen.exportPdf();
        QVERIFY(f.shown(QStringLiteral("Готовим PDF…")));
        QTRY_COMPARE(codec->started.loadRelaxed(), 1);

        resultOf(screen.exportPdf());
        QVERIFY(f.shown(QStringLiteral("Экспорт уже идёт: дождитесь его окончания.")));
        codec->released.release(2); // this export's and the next one's
        resultOf(first);
        QTRY_VERIFY(f.shown(QStringLiteral("Книга экспортирована в PDF.")));
        QCOMPARE(codec->started.loadRelaxed(), 1);
        QCOMPARE(gateway->saves, 1);

        // Once it is over, the next export runs.
        resultOf(screen.exportPdf());
        QCOMPARE(gateway->saves, 2);
    }

    // The rail's press opens a section and a second press closes it; each change is stored, and
    // a detail sheet stands level with the section's content, left of the panel.
    void aSectionOpensClosesAndIsStored()
    {
        ScreenFixture f;
        WorkspaceScreen &screen = f.open();
        f.revealed();
        screen.togglePanelSection(QStringLiteral("notes"));
        QCOMPARE(screen.openSectionId(), std::optional(QStringLiteral("notes")));
        auto *inspector = screen.findChild<QWidget *>(QStringLiteral("notes-panel"));
        QVERIFY(inspector && inspector->isVisible());
        QTRY_COMPARE(resultOf(screen.state().panelStore()->load())->section(),
            std::optional(QStringLiteral("notes")));

        const MorvaneSideSheetPlacement beside = screen.adjacentPanelGeometry(inspector);
        const QPoint inspectorAt = inspector->mapTo(&screen, QPoint(0, 0));
        QCOMPARE(beside.rightInset, screen.width() - inspectorAt.x() + 6);
        QCOMPARE(beside.top, inspectorAt.y());
        QCOMPARE(beside.bottomInset, screen.height() - inspectorAt.y() - inspector->height());

        // The rail's own button, whose press rebuilds the rail it sits in.
        auto *historyButton = screen.findChild<QWidget *>(QStringLiteral("panel-icon-history"));
        QVERIFY(historyButton);
        QTest::mouseClick(historyButton, Qt::LeftButton);
        QCOMPARE(screen.openSectionId(), std::optional(QStringLiteral("history")));
        screen.togglePanelSection(QStringLiteral("notes"));
        screen.togglePanelSection(QStringLiteral("notes"));
        QCOMPARE(screen.openSectionId(), std::nullopt);
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("notes-panel")));
        QTRY_COMPARE(resultOf(screen.state().panelStore()->load())->section(), std::nullopt);
        // With nothing laid out, sheets keep to the panel's usual place.
        const MorvaneSideSheetPlacement fallback = screen.adjacentPanelGeometry(nullptr);
        QCOMPARE(fallback.rightInset, 380 + 46);
        QCOMPARE(fallback.top, 8);
        QCOMPARE(fallback.bottomInset, 8);
    }

    // Without a project nothing is loaded, stored or reported: the sample book is on screen.
    void theSampleBookNeedsNoProject()
    {
        ProjectOpenProgress progress;
        WorkspaceScreenInputs inputs;
        inputs.progress = &progress;
        inputs.sections = morvaneBookSections();
        WorkspaceScreen screen(std::move(inputs));
        QSignalSpy titles(&screen.state(), &WorkspaceScreenState::titleChanged);
        QVERIFY(screen.isSampleMode() && screen.isRevealed());
        QVERIFY(!screen.state().bookSession() && !screen.state().panelStore()
            && !screen.state().historyService());
        QVERIFY(!screen.findChild<QWidget *>("workspace-loading-overlay")->isVisible());
        QTRY_COMPARE(titles.count(), 1);
        QCOMPARE(titles.last().at(0).toString(), QStringLiteral("Тихий сад"));
        QVERIFY(!progress.isRunning());
        QCOMPARE(progress.stage(), ProjectOpenStage::file);
    }
};

MORVANE_TEST(TestWorkspaceScreen)
#include "tst_workspace_screen.moc"
