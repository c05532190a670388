// The state of the screen of an open book, with no screen: the services it makes and the order it
// lets them go in, and the book driven through it alone (typing, saving, switching chapters, taking
// kept text back, closing), and what it publishes for the title bar.
#include "app/morvane_book_sections.h"
#include "core/model/document_json_codec.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/application/project_repository.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/presentation/search_section.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/presentation/statistics_section.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/live_change_marks.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/working_changes_section.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "scripted_repository.h"
#include "support/book_section_of.h"
#include "support/project_book_fixture.h"
#include "support/recording_section.h"
#include "support/test_registry.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

// The book's own services, made before the sections make theirs; the sample book's are fewer.
const QStringList kBookServices
    = { "open chapter summary", "chapter writes", "book session", "pagination", "panel store" };
const QStringList kSampleServices = { "open chapter summary", "sample session", "pagination" };

QStringList reversed(QStringList names)
{
    std::reverse(names.begin(), names.end());
    return names;
}

struct StateFixture
{
    std::unique_ptr<WorkspaceScreenState> open(
        bool withBook = true, BookSectionsMaker sections = morvaneBookSections())
    {
        WorkspaceScreenInputs inputs;
        if (withBook) {
            inputs.session = book.session();
            inputs.repository = &repository;
            inputs.progress = &progress;
        }
        inputs.autosaveDebounce = 60000ms;
        inputs.sections = std::move(sections);
        WorkspaceScreenState::Hooks hooks;
        hooks.disposed = [this](const QString &service) { disposed.append(service); };
        return std::make_unique<WorkspaceScreenState>(std::move(inputs), std::move(hooks));
    }

    // One letter at the end of the open chapter's first block, as the keyboard types it.
    static void type(WorkspaceScreenState &state, const QString &letter)
    {
        MorvaneEditorController &controller = *state.bookSession()->documentController();
        const MorvaneBlock block = controller.blocks().constFirst();
        const int end = int(block.text().size()) + 1;
        controller.replaceText(block.id(), block.text() + letter, end, end);
    }

    test::ProjectBookFixture book { 3 };
    ProjectOpenProgress progress;
    test::ScriptedRepository repository { book.repository() };
    QStringList disposed;
};

} // namespace

class TestWorkspaceScreenState : public QObject
{
    Q_OBJECT

private slots:
    void theServicesGoInTheReverseOrderOfTheirMaking_data()
    {
        QTest::addColumn<bool>("withBook");
        QTest::addColumn<QStringList>("services");
        QTest::newRow("a book") << true << kBookServices;
        QTest::newRow("the sample") << false << kSampleServices;
    }
    void theServicesGoInTheReverseOrderOfTheirMaking()
    {
        QFETCH(bool, withBook);
        QFETCH(QStringList, services);
        StateFixture f;
        std::unique_ptr<WorkspaceScreenState> state = f.open(withBook);
        const QStringList made = state->serviceNames();
        QCOMPARE(made.mid(0, services.size()), services);
        // The sections' own come after them, the search among them in either book.
        QVERIFY(made.size() > services.size() && made.contains(QStringLiteral("search")));
        QCOMPARE(state->isSampleMode(), !withBook);
        state.reset();
        QCOMPARE(f.disposed, reversed(made));
    }

    // The open chapter and the busy state are the book session's answers, whatever it does.
    void theOpenChapterAndTheBusyStateAreTheSessions()
    {
        StateFixture f;
        std::unique_ptr<WorkspaceScreenState> state = f.open();
        BookSession &book = *state->bookSession();
        resultOf(book.loadOutline());
        QCOMPARE(state->openChapterId(), std::optional<QString>("c1"));
        f.repository.hold(QStringLiteral("readChapter"));
        book.openChapter(QStringLiteral("c2"));
        // While the switch reads the chapter, the session is busy, and the state says so.
        QTRY_VERIFY(book.isBusy());
        QVERIFY(state->isBusy());
        QCOMPARE(state->openChapterId(), std::optional<QString>("c1"));
        f.repository.release(QStringLiteral("readChapter"));
        // The chapter is open before the session has ended its switch.
        QTRY_COMPARE(state->openChapterId(), std::optional<QString>("c2"));
        QTRY_VERIFY(!state->isBusy());
        QCOMPARE(state->pagination().openChapterId(), QStringLiteral("c2"));

        std::unique_ptr<WorkspaceScreenState> sample = f.open(false);
        QCOMPARE(sample->openChapterId(), std::nullopt);
        QVERIFY(!sample->isBusy());
    }

    // Typed, saved, switched, closed: the text typed in each chapter reaches the book's folder,
    // and the change bars follow the chapter open.
    void theBookIsWrittenThroughTheStateAlone()
    {
        StateFixture f;
        std::unique_ptr<WorkspaceScreenState> state = f.open();
        BookSession &book = *state->bookSession();
        resultOf(book.loadOutline());
        StateFixture::type(*state, QStringLiteral("ж"));
        QCOMPARE(book.autosave()->status(), SaveStatus::pending);
        QTRY_VERIFY(test::section<WorkingChangesSection>(*state)->marks()->marks().contains(
            QStringLiteral("c1-b1")));

        QVERIFY(resultOf(state->save()));
        QCOMPARE(book.autosave()->status(), SaveStatus::saved);
        QCOMPARE(
            f.book.storedChapter("c1").blocks().constFirst().text(), QStringLiteral("Текст c1ж"));

        resultOf(book.openChapter(QStringLiteral("c2")));
        QTRY_COMPARE(state->openChapterId(), std::optional<QString>("c2"));
        StateFixture::type(*state, QStringLiteral("ё"));
        QVERIFY(resultOf(state->saveBeforeClosing()));
        QCOMPARE(
            f.book.storedChapter("c2").blocks().constFirst().text(), QStringLiteral("Текст c2ё"));
        // The chapter left keeps what was typed in it.
        QCOMPARE(
            f.book.storedChapter("c1").blocks().constFirst().text(), QStringLiteral("Текст c1ж"));
        const QStringList made = state->serviceNames();
        state.reset();
        QCOMPARE(f.disposed, reversed(made));
    }

    // A change of the book is told to every section before the pages take it, and to the screen
    // once they have: a section sees the pages as they were, the screen as they now are.
    void theSectionsAreToldBeforeThePagesAndThePagesBeforeTheScreen()
    {
        StateFixture f;
        QStringList log;
        std::unique_ptr<WorkspaceScreenState> state = f.open(true, test::sectionsRecordedIn(log));
        BookSession &book = *state->bookSession();
        resultOf(book.loadOutline());
        QObject::connect(
            state.get(), &WorkspaceScreenState::bookChanged, state.get(), [&log, &state] {
                log.append(QStringLiteral("screen ") + test::RecordingSection::seen(*state));
            });
        QTRY_COMPARE(state->pagination().expandedChapterId(), std::optional<QString>("c1"));
        log.clear();
        resultOf(book.openChapter(QStringLiteral("c2")));
        const QStringList told = log.filter(QStringLiteral(" c2/"));
        QVERIFY(told.size() >= 2);
        QCOMPARE(told.at(0), QStringLiteral("section c2/c1"));
        QCOMPARE(told.at(1), QStringLiteral("screen c2/c2"));
    }

    // Before the book is saved, every section hands over what it holds, and the save waits for
    // it: what a section hands over late is in the chapter saved.
    void theSectionsHandOverWhatTheyHoldBeforeTheBookIsSaved_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("a save") << false;
        QTest::newRow("the save before closing") << true;
    }
    void theSectionsHandOverWhatTheyHoldBeforeTheBookIsSaved()
    {
        QFETCH(bool, closing);
        StateFixture f;
        QStringList log;
        WorkspaceScreenState *made = nullptr;
        std::unique_ptr<WorkspaceScreenState> state = f.open(
            true, test::sectionsRecordedIn(log, [&made](test::RecordingSection &recording) {
                recording.handsOver = [&made] { StateFixture::type(*made, QStringLiteral("ж")); };
            }));
        made = state.get();
        resultOf(state->bookSession()->loadOutline());
        QVERIFY(resultOf(closing ? state->saveBeforeClosing() : state->save()));
        QCOMPARE(log.filter(QStringLiteral("written")).size(), 1);
        QCOMPARE(
            f.book.storedChapter("c1").blocks().constFirst().text(), QStringLiteral("Текст c1ж"));
    }

    // The book is shown once its pages are measured and whoever shows it has laid it out, in
    // whichever order the two come, and not before; the open progress ends then, and the loads
    // held back start after it. A book let go before it was shown ends the progress too.
    void theBookIsShownOnceMeasuredAndLaidOut_data()
    {
        QTest::addColumn<bool>("laidOutFirst");
        QTest::newRow("laid out first") << true;
        QTest::newRow("measured first") << false;
    }
    void theBookIsShownOnceMeasuredAndLaidOut()
    {
        QFETCH(bool, laidOutFirst);
        StateFixture f;
        f.progress.begin(ProjectOpenIntent::open);
        std::unique_ptr<WorkspaceScreenState> state = f.open();
        QSignalSpy revealed(state.get(), &WorkspaceScreenState::revealed);
        if (laidOutFirst)
            state->setLaidOut();
        state->startUp();
        QTRY_VERIFY(state->isPrepared());
        QVERIFY(state->pagination().pageCounts().contains(QStringLiteral("c3")));
        if (!laidOutFirst) {
            // Measured and not laid out: the cover stays however long it takes.
            QCOMPARE(f.progress.stage(), ProjectOpenStage::pages);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QVERIFY(!state->isRevealed());
            QVERIFY(f.progress.isRunning());
            QVERIFY(state->hasDeferredLoads());
            state->setLaidOut();
        }
        QTRY_COMPARE(revealed.count(), 1);
        QVERIFY(state->isRevealed());
        QVERIFY(!f.progress.isRunning());
        QTRY_VERIFY(!state->hasDeferredLoads());
        QVERIFY(state->whenRevealed().isFinished());

        f.progress.begin(ProjectOpenIntent::open);
        std::unique_ptr<WorkspaceScreenState> unshown = f.open();
        unshown->startUp();
        unshown.reset();
        QVERIFY(!f.progress.isRunning());
    }

    // A load held back once those of the start-up have all started does not wait for a reveal
    // that is over: it runs at once.
    void aLoadHeldBackAfterTheStartUpRunsAtOnce()
    {
        StateFixture f;
        std::unique_ptr<WorkspaceScreenState> state = f.open();
        const QFuture<void> started = state->startUp();
        state->setLaidOut();
        QTRY_VERIFY(started.isFinished());
        QVERIFY(state->isRevealed() && !state->hasDeferredLoads());
        bool ran = false;
        state->deferUntilShown([&ran] { ran = true; });
        QVERIFY(ran);
    }

    // With no screen, the whole-book readings follow the text: a word typed is found at once, the
    // statistics count it once the typing pauses, and a chapter written by another hand is read
    // into the index.
    void theReadingsFollowTheBookWithoutAScreen()
    {
        StateFixture f;
        std::unique_ptr<WorkspaceScreenState> state = f.open();
        // Shown as a screen would show it: the book is read whole for its pages and counted, and
        // the index reads it once it is shown.
        state->startUp();
        state->setLaidOut();
        QTRY_VERIFY(state->isRevealed() && state->isBookRead() && !state->hasDeferredLoads());
        BookSearchController &search = *test::section<SearchSection>(*state)->controller();
        search.setQuery(QStringLiteral("жасмин"));
        QTRY_VERIFY(!search.isLoading() && search.query() == QStringLiteral("жасмин"));
        QCOMPARE(search.result().total, 0);

        StateFixture::type(*state, QStringLiteral(" жасмин"));
        QTRY_COMPARE(search.result().total, 1);
        QCOMPARE(search.result().matches.constFirst().chapterId, QStringLiteral("c1"));
        const auto counted = [&state](const QString &word) {
            for (const MorvaneDocument &chapter :
                test::section<StatisticsSection>(*state)->sources()->documents()) {
                if (chapter.id() == QStringLiteral("c1")
                    && chapter.blocks().constFirst().text().contains(word))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(counted(QStringLiteral("жасмин")));

        resultOf(state->inputs().repository->save(
            state->project(), test::oneParagraphChapter("c2", "Глава c2", "Жасмин и ливень")));
        QTRY_COMPARE(search.result().total, 2);
    }

    // The title bar is told by the state alone: the chapter's title follows the open chapter, and
    // the save state moves through pending, saved and failed as the book is typed and saved, with
    // the time of the last save that went through.
    void theTitleAndTheSaveStateAreThoseOfTheBook()
    {
        StateFixture f;
        std::unique_ptr<WorkspaceScreenState> state = f.open();
        QSignalSpy titles(state.get(), &WorkspaceScreenState::titleChanged);
        QSignalSpy saves(state.get(), &WorkspaceScreenState::saveStateChanged);
        const auto shownStatus = [&saves] { return saves.last().at(0).value<SaveStatus>(); };
        const auto shownSavedAt
            = [&saves] { return saves.last().at(1).value<std::optional<UtcTime>>(); };
        const auto shownChapter
            = [&titles] { return titles.last().at(1).value<std::optional<QString>>(); };
        BookSession &book = *state->bookSession();
        resultOf(book.loadOutline());
        QTRY_VERIFY(!titles.isEmpty() && !saves.isEmpty());
        QCOMPARE(titles.last().at(0).toString(), f.book.session().title());
        QCOMPARE(shownChapter(), std::optional<QString>("Глава c1"));
        QCOMPARE(shownStatus(), SaveStatus::saved);
        QCOMPARE(state->windowTitle().chapter, shownChapter());

        StateFixture::type(*state, QStringLiteral("ж"));
        QTRY_COMPARE(shownStatus(), SaveStatus::pending);
        QVERIFY(resultOf(state->save()));
        QTRY_COMPARE(shownStatus(), SaveStatus::saved);
        const std::optional<UtcTime> savedAt = shownSavedAt();
        QVERIFY(savedAt.has_value());

        StateFixture::type(*state, QStringLiteral("ё"));
        f.repository.failNext(QStringLiteral("save"), QStringLiteral("Диск переполнен."));
        QVERIFY(!resultOf(state->save()));
        QTRY_COMPARE(shownStatus(), SaveStatus::failed);
        QCOMPARE(shownSavedAt(), savedAt);

        resultOf(book.openChapter(QStringLiteral("c2")));
        QTRY_COMPARE(shownChapter(), std::optional<QString>("Глава c2"));
        state->setProject(state->project().withTitle(QStringLiteral("Другой сад")));
        QTRY_COMPARE(titles.last().at(0).toString(), QStringLiteral("Другой сад"));

        // The sample book has a title and no save state.
        std::unique_ptr<WorkspaceScreenState> sample = f.open(false);
        QSignalSpy sampleTitles(sample.get(), &WorkspaceScreenState::titleChanged);
        QTRY_VERIFY(!sampleTitles.isEmpty());
        QCOMPARE(sampleTitles.last().at(0).toString(), QStringLiteral("Тихий сад"));
        QCOMPARE(sample->saveState(), std::nullopt);
    }

    // Text kept by an earlier session comes back into the book even when the author asks while
    // the book is still busy: the take-back waits for the operation, then reads the book again.
    void keptTextIsTakenBackOnceTheBookIsIdle()
    {
        StateFixture f;
        // Not marked as unsaved: the books of other tests running meanwhile are not offered it.
        const QString kept = ProjectWorkspace::createOpenFolder();
        const ProjectWorkspace folder(kept);
        folder.writeOrder({ "c1", "c2", "c3", "c4" });
        for (const QString id : { "c1", "c2", "c3" }) {
            folder.writeJson(ProjectWorkspace::documentPath(id),
                DocumentJsonCodec::encode(test::oneParagraphChapter(
                    id, QStringLiteral("Глава ") + id, QStringLiteral("Текст ") + id)));
        }
        folder.writeJson(ProjectWorkspace::documentPath(QStringLiteral("c4")),
            DocumentJsonCodec::encode(
                test::oneParagraphChapter("c4", "Глава c4", "Глава, которой не было")));

        std::unique_ptr<WorkspaceScreenState> state = f.open();
        BookSession &book = *state->bookSession();
        resultOf(book.loadOutline());
        f.repository.hold(QStringLiteral("readChapter"));
        book.openChapter(QStringLiteral("c2"));
        QTRY_VERIFY(state->isBusy());
        const QFuture<bool> takenBack = state->takeBackKeptText(kept);
        f.repository.release(QStringLiteral("readChapter"));
        QVERIFY(resultOf(takenBack));
        QCOMPARE(book.outline().chapters().size(), 4);
        QCOMPARE(book.outline().chapters().constLast().title(), QStringLiteral("Глава c4"));
        QCOMPARE(state->openChapterId(), std::optional<QString>("c2"));
        QVERIFY(!QDir(kept).exists());
    }
};

MORVANE_TEST(TestWorkspaceScreenState)
#include "tst_workspace_screen_state.moc"
