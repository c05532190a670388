// The agent's life in the workspace: made on demand from the stored settings, made anew when
// they change while it idles, taking them after a run they change under without leaving its
// conversation, the start error kept for the panel.
#include "app/morvane_book_sections.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/application/agent_event_stream.h"
#include "features/ai/application/morvane_ai_runtime.h"
#include "features/ai/presentation/agent_section.h"
#include "features/characters/presentation/characters_section.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "scripted_repository.h"
#include "support/book_section_of.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

// These tests drive a real workspace screen over a fixture book, with the agent's settings kept in
// memory and a runtime that never answers. A test changes the stored settings or signals a change,
// the agent section loads them, and the fixture's runtime callback records the settings each
// runtime is made from. Each message sent records its key as well. Counting runtimes and comparing
// chat pointers then shows whether a chat was made anew, kept, or given new settings in place. The
// fixture's open() has to come before started(), which works on the screen it makes.
class FakeAgentSettings : public AgentSettingsRepository
{
public:
    // The default carries a key, so a chat can start unless the test replaces these settings
    // first.
    AgentSettings stored { std::nullopt, kDeepSeekProviderId, QStringLiteral("sk-1"), true };
    int loads = 0;
    // When set, a load waits for the test to finish it.
    std::shared_ptr<QPromise<AgentSettings>> held;

    // Counts every load, held or not. A held load returns an unfinished future and reads the
    // stored settings only at release(), so what the test stores in between is what the load
    // delivers.
    QFuture<AgentSettings> load() override
    {
        ++loads;
        if (held) {
            held->start();
            return held->future();
        }
        return QtFuture::makeReadyFuture(stored);
    }
    // Neither counted in loads nor held back, so a read that needs no key leaves the counts alone
    // and cannot use up a held promise.
    QFuture<AgentSettings> loadWithoutKey() override
    {
        return QtFuture::makeReadyFuture(stored.withApiToken(QString()));
    }
    // With AgentKeySave::keep the key in the argument is dropped and the stored one stays: over a
    // stored "sk-1", settings with an empty key are kept with "sk-1".
    QFuture<void> save(
        const AgentSettings &settings, AgentKeySave key = AgentKeySave::write) override
    {
        stored = key == AgentKeySave::keep ? settings.withApiToken(stored.apiToken()) : settings;
        // Comes after the assignment, so that a listener loading straight from the signal reads
        // the new settings.
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &) override
    {
        return QtFuture::makeReadyFuture(QList<AgentModelOption>());
    }
    AgentKeyPlace keyPlace() const override { return AgentKeyPlace::unknown; }
    void close() override { }

    // Finishes the held load with whatever is stored by now. Needs held to be set.
    void release()
    {
        // Cleared before the promise finishes: a load started in answer to the result then takes
        // the immediate path instead of meeting the same promise again.
        auto promise = std::exchange(held, nullptr);
        promise->addResult(stored);
        promise->finish();
    }
};

// A model that never answers: a run sent to it stays running until it is cancelled. Notes the
// key of each run it is sent.
class SilentRuntime : public MorvaneAiRuntime
{
public:
    SilentRuntime(QString key, QStringList *sentWith)
        : m_key(std::move(key))
        , m_sentWith(sentWith)
    { }
    AgentEventStream *send(const QString &, AskAuthorCallback, ConfirmToolCallback,
        const QList<AiMessage> &, const ModelDescriptor &, const MorvaneToolRegistry &) override
    {
        m_sentWith->append(m_key);
        return new AgentEventStream();
    }

private:
    QString m_key;
    QStringList *m_sentWith;
};

// Owns all that a screen with an agent needs. The callbacks given to the sections capture this, so
// a fixture has to stay where it was made while its screen lives.
struct AgentFixture
{
    AgentFixture()
        : repository(book.repository())
    { }

    WorkspaceScreen &open()
    {
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &repository;
        // A minute, far longer than the waits in these tests, so this debounce does not run out in
        // the middle of one.
        inputs.autosaveDebounce = 60000ms;
        MorvaneBookSectionsInputs sections;
        sections.agentSettings = &settings;
        sections.openAgentSettings = [this] {
            // A test that sets openSettings decides itself when the sheet completes. Otherwise a
            // key is stored and the sheet completes at once, without changed() being emitted, so
            // the finished future is what tells of the new key.
            if (openSettings)
                return openSettings();
            ++settingsOpened;
            settings.stored = AgentSettings(
                std::nullopt, kDeepSeekProviderId, QStringLiteral("sk-new"), true);
            return QtFuture::makeReadyFuture();
        };
        sections.agentRuntime = [this](const AgentSettings &chosen) {
            // One entry for each runtime made. A start that fails for want of a key adds none.
            runtimes.append(chosen);
            return std::make_shared<SilentRuntime>(chosen.apiToken(), &sentWith);
        };
        inputs.sections = morvaneBookSections(std::move(sections));
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1300, 800);
        screen->show();
        // QTRY_VERIFY returns without a value when it fails, which a function returning a
        // reference cannot do; the lambda takes that return. A failure is recorded, but open()
        // still goes on.
        [&] { QTRY_VERIFY(screen->isRevealed()); }();
        return *screen;
    }

    // Starts the chat and waits until it is there.
    AgentChatController &started()
    {
        test::section<AgentSection>(screen->state())->ensureChat();
        [&] {
            QTRY_VERIFY(test::section<AgentSection>(screen->state())->chat()
                && !test::section<AgentSection>(screen->state())->isStarting());
        }();
        return *test::section<AgentSection>(screen->state())->chat();
    }

    // Declared before repository, which is built from it.
    test::ProjectBookFixture book;
    test::ScriptedRepository repository;
    FakeAgentSettings settings;
    QList<AgentSettings> runtimes;
    QStringList sentWith;
    int settingsOpened = 0;
    // Stands for the sheet when set.
    std::function<QFuture<void>()> openSettings;
    // Declared last and so destroyed first, while the settings, the repository and the lists its
    // callbacks write to still exist.
    std::unique_ptr<WorkspaceScreen> screen;
};

} // namespace

class TestWorkspaceScreenAgent : public QObject
{
    Q_OBJECT

private slots:
    void theChatIsMadeOnceOnDemand()
    {
        AgentFixture f;
        WorkspaceScreen &screen = f.open();
        // Opening the book starts no agent (the section may read the settings for its
        // provider's name, nothing more).
        QVERIFY(!test::section<AgentSection>(screen.state())->chat());
        QVERIFY(f.runtimes.isEmpty());
        // Attached after the opening, so only the signals of the start are counted.
        QSignalSpy states(test::section<AgentSection>(screen.state()), &AgentSection::changed);

        AgentChatController &chat = f.started();
        QVERIFY(states.size() >= 2);
        QCOMPARE(f.runtimes.size(), 1);
        QVERIFY(!test::section<AgentSection>(screen.state())->startError());

        test::section<AgentSection>(screen.state())->ensureChat();
        QCOMPARE(test::section<AgentSection>(screen.state())->chat(), &chat);
        QCOMPARE(f.runtimes.size(), 1);
        // Forced, an idle chat is made anew although no setting changed: the runtimes go from 1 to
        // 2.
        test::section<AgentSection>(screen.state())->ensureChat(true);
        QTRY_VERIFY(test::section<AgentSection>(screen.state())->chat()
            && !test::section<AgentSection>(screen.state())->isStarting());
        QCOMPARE(f.runtimes.size(), 2);
    }

    // The runtimes count the steps: 1 after the start, 2 after the save while idle, still 2 after
    // the save during the run, 3 once that run is cancelled. Only the first save changes the
    // chat's pointer.
    void aSettingsChangeRestartsAnIdleChatAndReachesARunningOneWhenItsRunEnds()
    {
        AgentFixture f;
        WorkspaceScreen &screen = f.open();
        AgentChatController *chat = &f.started();

        // Idle: made anew with what was saved.
        f.settings.save(AgentSettings(std::nullopt, kGigaChatProviderId, QStringLiteral("k"), true));
        // The old pointer is only compared, never followed, as its chat may be gone by now.
        QTRY_VERIFY(test::section<AgentSection>(screen.state())->chat()
            && test::section<AgentSection>(screen.state())->chat() != chat
            && !test::section<AgentSection>(screen.state())->isStarting());
        QCOMPARE(f.runtimes.last().providerId(), kGigaChatProviderId);
        chat = test::section<AgentSection>(screen.state())->chat();

        // Answering: the run goes on with the chat it started in.
        chat->send(QStringLiteral("Привет"));
        QTRY_COMPARE(chat->run().status(), AgentRunStatus::running);
        f.settings.save(AgentSettings(std::nullopt, kDeepSeekProviderId, QStringLiteral("k2"), true));
        // Gives a wrong restart time to show; that nothing happens cannot be waited for with QTRY.
        QTest::qWait(50);
        QCOMPARE(test::section<AgentSection>(screen.state())->chat(), chat);
        QCOMPARE(f.runtimes.size(), 2);

        // Once the run is over, the next one takes what was saved during it, in the same
        // conversation.
        chat->cancel();
        QTRY_COMPARE(f.runtimes.size(), 3);
        QCOMPARE(f.runtimes.last().providerId(), kDeepSeekProviderId);
        QCOMPARE(f.runtimes.last().apiToken(), QStringLiteral("k2"));
        QCOMPARE(test::section<AgentSection>(screen.state())->chat(), chat);
        QCOMPARE(chat->model().providerId(), kDeepSeekProviderId);
        QCOMPARE(chat->messages().constFirst().text(), QStringLiteral("Привет"));
        chat->send(QStringLiteral("Ещё"));
        QTRY_COMPARE(chat->run().status(), AgentRunStatus::running);
        // The key of the first chat, "sk-1", is absent because nothing was sent with it.
        QCOMPARE(f.sentWith, QStringList({ "k", "k2" }));
        chat->cancel();
    }

    // The settings sheet completes only once the keyring has taken the key, long after the save
    // made the chat: the chat stays as it is then, a run in it going on. A forced restart
    // ("Повторить") never cuts off a run either: the chat takes the settings once it is over.
    void noStartCutsOffARun()
    {
        AgentFixture f;
        WorkspaceScreen &screen = f.open();
        AgentSection &section = *test::section<AgentSection>(screen.state());
        std::shared_ptr<QPromise<void>> sheet;
        // Every opening makes a new promise, so sheet is the one opened last and stays open until
        // the test finishes it.
        f.openSettings = [&sheet] {
            sheet = std::make_shared<QPromise<void>>();
            sheet->start();
            return sheet->future();
        };
        f.settings.stored = AgentSettings(std::nullopt, kDeepSeekProviderId, QString(), true);
        section.ensureChat();
        QTRY_VERIFY(section.startError());
        section.openSettingsAndRetry();
        // The save alone starts the chat, through changed(), while the sheet is still open.
        f.settings.save(
            AgentSettings(std::nullopt, kDeepSeekProviderId, QStringLiteral("sk-2"), true));
        QTRY_VERIFY(section.chat() && !section.isStarting());
        AgentChatController *chat = section.chat();
        chat->send(QStringLiteral("Привет"));
        QTRY_COMPARE(chat->run().status(), AgentRunStatus::running);
        sheet->finish();
        QCoreApplication::processEvents();
        QCOMPARE(section.chat(), chat);
        QCOMPARE(chat->run().status(), AgentRunStatus::running);

        section.ensureChat(true);
        QVERIFY(!section.isStarting());
        QCOMPARE(section.chat(), chat);
        QCOMPARE(chat->run().status(), AgentRunStatus::running);
        // Still the first runtime, after both the completed sheet and the forced start.
        QCOMPARE(f.runtimes.size(), 1);
        chat->cancel();
        // The forced start was put off, not dropped: it makes the second runtime once the run
        // ends, though the settings are the same.
        QTRY_COMPARE(f.runtimes.size(), 2);
        QCOMPARE(section.chat(), chat);
        QCOMPARE(chat->messages().constFirst().text(), QStringLiteral("Привет"));

        // Idle, the chat is kept all the same when the sheet completes.
        section.openSettingsAndRetry();
        sheet->finish();
        QCoreApplication::processEvents();
        QCOMPARE(section.chat(), chat);
        QVERIFY(!section.isStarting());
    }

    void aChangeDuringTheStartMakesItOnceMore()
    {
        AgentFixture f;
        WorkspaceScreen &screen = f.open();
        // Set only after the opening, so that no load made by the opening itself takes it.
        f.settings.held = std::make_shared<QPromise<AgentSettings>>();
        // Opening the book may have loaded already, so the loads are counted from here.
        const int loadsBefore = f.settings.loads;
        test::section<AgentSection>(screen.state())->ensureChat();
        QVERIFY(test::section<AgentSection>(screen.state())->isStarting());
        // A second start while one runs does nothing.
        test::section<AgentSection>(screen.state())->ensureChat(true);
        QCOMPARE(f.settings.loads, loadsBefore + 1);

        // Nothing stored differs; the signal alone makes the start under way outdated.
        emit f.settings.changed();
        f.settings.release();
        // The released load makes the first runtime and the repeat, answered at once, the second.
        // The refused forced start adds no third.
        QTRY_COMPARE(f.runtimes.size(), 2);
        QTRY_VERIFY(test::section<AgentSection>(screen.state())->chat()
            && !test::section<AgentSection>(screen.state())->isStarting());
        // Once more, not once per request.
        QTest::qWait(50);
        QCOMPARE(f.runtimes.size(), 2);
    }

    void aMissingKeyIsTheStartErrorUntilTheSettingsGiveOne()
    {
        AgentFixture f;
        // A key of blanks alone counts as missing.
        f.settings.stored = AgentSettings(std::nullopt, kDeepSeekProviderId, QStringLiteral(" "), true);
        WorkspaceScreen &screen = f.open();
        test::section<AgentSection>(screen.state())->ensureChat();
        QTRY_VERIFY(!test::section<AgentSection>(screen.state())->isStarting());
        QVERIFY(!test::section<AgentSection>(screen.state())->chat());
        QCOMPARE(test::section<AgentSection>(screen.state())->startError(),
            std::optional(
                QStringLiteral("Укажите ключ доступа в меню «Настройки → Настройки агента».")));
        QVERIFY(f.runtimes.isEmpty());

        test::section<AgentSection>(screen.state())->openSettingsAndRetry();
        QCOMPARE(f.settingsOpened, 1);
        QTRY_VERIFY(test::section<AgentSection>(screen.state())->chat()
            && !test::section<AgentSection>(screen.state())->isStarting());
        QVERIFY(!test::section<AgentSection>(screen.state())->startError());
        QCOMPARE(f.runtimes.constFirst().apiToken(), QStringLiteral("sk-new"));
    }

    void theFocusGoesToTheChatNowAndLater()
    {
        AgentFixture f;
        WorkspaceScreen &screen = f.open();
        // As a character's details ask the agent about it.
        CharactersSection &characters = *test::section<CharactersSection>(screen.state());
        // No chat exists yet, so the focus has to be kept until the start is over.
        emit characters.agentAsked(QStringLiteral("char-anna"));
        QTRY_COMPARE(screen.openSectionId(), std::optional<QString>(QStringLiteral("agent")));
        QTRY_VERIFY(test::section<AgentSection>(screen.state())->chat()
            && !test::section<AgentSection>(screen.state())->isStarting());
        QCOMPARE(test::section<AgentSection>(screen.state())->chat()->characterFocusId(),
            std::optional(QStringLiteral("char-anna")));

        // With the chat there, the focus moves within the signal, hence a check without waiting.
        emit characters.agentAsked(QStringLiteral("char-boris"));
        QCOMPARE(test::section<AgentSection>(screen.state())->chat()->characterFocusId(),
            std::optional(QStringLiteral("char-boris")));
    }
};

MORVANE_TEST(TestWorkspaceScreenAgent)
#include "tst_workspace_screen_agent.moc"
