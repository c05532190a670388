#include "app/morvane_book_sections.h"
#include "core/base/delivered_to.h"
#include "core/ui/text_keeps_keyboard.h"
#include "features/agent_settings/agent_settings_test_doubles.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/agent_settings/infrastructure/sqlite_agent_settings_store.h"
#include "features/agent_settings/infrastructure/stored_agent_settings_repository.h"
#include "features/agent_settings/presentation/agent_settings_sheet.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/presentation/agent_section.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/edits/application/edits_service.h"
#include "features/edits/domain/edit_proposal_result.h"
#include "features/edits/presentation/edits_section.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "structure_clicks.h"
#include "support/book_section_of.h"
#include "support/file_bytes.h"
#include "support/fake_model_server.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

class StoredSettings : public AgentSettingsRepository
{
public:
    AgentSettings stored;
    QFuture<AgentSettings> load() override { return QtFuture::makeReadyFuture(stored); }
    QFuture<AgentSettings> loadWithoutKey() override
    {
        return QtFuture::makeReadyFuture(stored.withApiToken(QString()));
    }
    QFuture<void> save(
        const AgentSettings &settings, AgentKeySave key = AgentKeySave::write) override
    {
        stored = key == AgentKeySave::keep ? settings.withApiToken(stored.apiToken()) : settings;
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &) override
    {
        return QtFuture::makeReadyFuture(QList<AgentModelOption>());
    }
    AgentKeyPlace keyPlace() const override { return AgentKeyPlace::unknown; }
    void close() override { }
};

struct AgentPanelFixture
{
    test::ProjectBookFixture book { 2 };
    ProjectRepository &repository = book.repository();
    ProjectOpenProgress progress;
    StoredSettings settings;
    AgentSettingsRepository *settingsInUse = &settings;
    std::unique_ptr<WorkspaceScreen> screen;
    // The settings sheet over the screen, as the application opens it; the last one opened.
    QFuture<void> sheetClosed;

    WorkspaceScreen &open()
    {
        progress.begin(ProjectOpenIntent::open);
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &repository;
        inputs.progress = &progress;
        inputs.autosaveDebounce = 60000ms;
        MorvaneBookSectionsInputs sections;
        sections.agentSettings = settingsInUse;
        sections.openAgentSettings = [this] {
            sheetClosed = showAgentSettings(screen.get(), *settingsInUse);
            return sheetClosed;
        };
        inputs.sections = morvaneBookSections(std::move(sections));
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1300, 800);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        return *screen;
    }
    // Closed as the author closes a book, with every write of the folder over before the end.
    ~AgentPanelFixture()
    {
        if (screen && screen->isRevealed())
            test::resultOf(screen->saveBeforeClosing());
        screen.reset();
        test::resultOf(ProjectWriteQueue::of(book.session().workspacePath()).whenIdle());
        QCoreApplication::sendPostedEvents();
    }
    bool revealed() const { return morvane::test::waitUntil([this] { return screen->isRevealed(); }); }
    // Opened with a DeepSeek key, revealed, the agent section shown with its chat.
    WorkspaceScreen &openWithAgentKey()
    {
        settings.stored = AgentSettings(std::nullopt, kDeepSeekProviderId, QStringLiteral("sk-test"), false);
        return open();
    }
    bool agentReady()
    {
        if (!revealed())
            return false;
        screen->openSection(QStringLiteral("agent"));
        return morvane::test::waitUntil([this] { return find("agent-inspector") != nullptr; });
    }
    // Opened with a DeepSeek key and the agent shown, its second chapter damaged: the outline
    // lists it as one that cannot be read.
    bool agentReadyWithUnreadableSecondChapter()
    {
        if (!test::writeFileBytes(book.session().workspacePath() + QStringLiteral("/")
                    + ProjectWorkspace::documentPath(QStringLiteral("c2")),
                "[1,2,3]"))
            return false;
        openWithAgentKey();
        return agentReady() && morvane::test::waitUntil([this] {
            return screen->state().bookSession()->outline().isUnreadable(QStringLiteral("c2"));
        });
    }
    template<class T = QWidget>
    T *find(const QString &key) const
    {
        return screen->findChild<T *>(key);
    }
};

// A streamed tool call of the model, its arguments being JSON inside JSON.
QByteArray toolCall(const char *id, const char *name, const Json &arguments)
{
    Json call = Json::object();
    call["index"] = 0;
    call["id"] = id;
    call["function"] = Json::object({ { "name", name }, { "arguments", arguments.dump() } });
    Json event = Json::object();
    event["choices"] = Json::array({ Json::object({ { "delta", Json::object({ { "tool_calls", Json::array({ call }) } }) } }) });
    return QByteArray::fromStdString(event.dump());
}

// An answer that streams nothing until the test writes into `feed`, and ends when it ends it.
test::FakeResponse heldStream(const std::shared_ptr<test::FakeStreamFeed> &feed)
{
    test::FakeResponse held = test::FakeResponse::events({});
    held.feed = feed;
    return held;
}

// The author's settings over a user database of their own, the key in a keyring the test holds
// or lets answer.
struct KeyringSettings
{
    explicit KeyringSettings(const QString &databasePath)
        : repository(std::make_unique<SqliteAgentSettingsStore>(databasePath),
            std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>())
    { }

    test::MemoryKeyVault *vault = new test::MemoryKeyVault(true);
    StoredAgentSettingsRepository repository;
};

// What the tool answered to the model's last call, as the model is sent it.
Json toolAnswer(const test::FakeRequest &request)
{
    const Json sent = Json::parse(request.body.constData());
    return Json::parse(sent["messages"].back()["content"].get<std::string>());
}

// A piece of the model's answer, as an event.
QByteArray textEvent(const char *text)
{
    Json event = Json::object();
    event["choices"]
        = Json::array({ Json::object({ { "delta", Json::object({ { "content", text } }) } }) });
    return QByteArray::fromStdString(event.dump());
}

// A piece of the model's answer as a held stream goes on with it.
QByteArray streamedText(const char *text)
{
    return "data: " + textEvent(text) + "\n\n";
}

} // namespace

class TestWorkspaceScreenAgentPanel : public QObject
{
    Q_OBJECT

private slots:
    // As the program has it: a click on a button gives the keyboard back to the text it came
    // from once the button has acted.
    void initTestCase() { installTextKeepsTheKeyboard(*qApp); }

    // The agent replaces words in the open chapter while the author goes on typing: the change
    // leaves the keyboard where the author has it, in the panel, and nothing typed reaches the
    // chapter; once the run is over the message field has the caret.
    void theAgentsChangeLeavesTheKeyboardInThePanel()
    {
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        auto feed = std::make_shared<test::FakeStreamFeed>();
        server.responses = {
            test::FakeResponse::events({ toolCall("call_1", "replace_text",
                Json::object({ { "pattern", "Текст" }, { "replacement", "Отец" } })) }),
            heldStream(feed),
        };
        AgentPanelFixture f;
        WorkspaceScreen &screen = f.openWithAgentKey();
        QVERIFY(f.agentReady());
        AgentChatController &chat = *test::section<AgentSection>(screen.state())->chat();
        chat.setAllowActionsWithoutConfirmation(true);
        MorvaneEditorController &editor = *screen.state().bookSession()->documentController();

        auto *field = f.find<QPlainTextEdit>("agent-message-field");
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        field->setPlainText(QStringLiteral("Замени «Текст» на «Отец»"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(server.requests.size(), 2);
        QCOMPARE(editor.blockAt(0).text(), QStringLiteral("Отец c1"));
        QCoreApplication::processEvents();
        QWidget *keyboard = QApplication::focusWidget();
        QVERIFY(keyboard);
        QVERIFY2(test::section<AgentSection>(screen.state())->chat()
                && f.find("agent-inspector")->isAncestorOf(keyboard),
            qPrintable(keyboard->objectName()));
        QTest::keyClicks(keyboard, QStringLiteral("www"));
        QCOMPARE(editor.blockAt(0).text(), QStringLiteral("Отец c1"));

        feed->write(streamedText("Заменил."));
        feed->end();
        QTRY_VERIFY(!chat.isRunning());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }

    // While the agent works, Tab and Shift+Tab go round the panel's own controls and never hand
    // the keyboard to the chapter, so that the letter after them lands nowhere in the text; the
    // keys come through the window as the X server's do. A click into the text still takes the
    // keyboard there.
    void keysDuringARunStayInThePanel_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
    }
    void keysDuringARunStayInThePanel()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        auto feed = std::make_shared<test::FakeStreamFeed>();
        server.responses = { heldStream(feed) };
        AgentPanelFixture f;
        WorkspaceScreen &screen = f.openWithAgentKey();
        QVERIFY(f.agentReady());
        AgentChatController &chat = *test::section<AgentSection>(screen.state())->chat();
        MorvaneEditorController &editor = *screen.state().bookSession()->documentController();
        const QString text = editor.blockAt(0).text();
        QWidget *inspector = f.find("agent-inspector");

        auto *field = f.find<QPlainTextEdit>("agent-message-field");
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        field->setPlainText(QStringLiteral("Проверь главу"));
        QTest::keyClick(screen.windowHandle(), Qt::Key_Return);
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(chat.isRunning());
        QTRY_VERIFY(
            QApplication::focusWidget() && inspector->isAncestorOf(QApplication::focusWidget()));

        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(screen.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QWidget *keyboard = QApplication::focusWidget();
            QVERIFY(keyboard);
            QVERIFY2(inspector->isAncestorOf(keyboard), keyboard->metaObject()->className());
        }
        QTest::keyClick(screen.windowHandle(), Qt::Key_C);
        QCOMPARE(editor.blockAt(0).text(), text);
        QVERIFY(inspector->isAncestorOf(QApplication::focusWidget()));
        // A click into the text still puts the keyboard there.
        QTest::mouseClick(screen.pageEditor()->viewport(), Qt::LeftButton, Qt::NoModifier,
            screen.pageEditor()->viewport()->rect().center());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen.pageEditor()));

        feed->write(streamedText("Готово."));
        feed->end();
        QTRY_VERIFY(!chat.isRunning());
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }

    // While the agent works, no key reaches the text from another panel put in the agent's
    // place (the search, opened with its shortcut) or from a rail: Tab and Shift+Tab pass the
    // text by, and letters typed on a control that does not take them are dropped. The keys
    // come through the window as the X server's do. Once the run is over, the text takes them.
    void keysDuringARunReachTheTextByNoPath_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
    }
    void keysDuringARunReachTheTextByNoPath()
    {
        QFETCH(int, key);
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("MORVANE_DEEPSEEK_API_ROOT"); });
        auto feed = std::make_shared<test::FakeStreamFeed>();
        server.responses = { heldStream(feed) };
        AgentPanelFixture f;
        WorkspaceScreen &screen = f.openWithAgentKey();
        QVERIFY(f.agentReady());
        AgentChatController &chat = *test::section<AgentSection>(screen.state())->chat();
        MorvaneEditorController &editor = *screen.state().bookSession()->documentController();
        const QString text = editor.plainText();
        const auto letter = [] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ж"));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        };

        auto *field = f.find<QPlainTextEdit>("agent-message-field");
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        field->setPlainText(QStringLiteral("Проверь главу"));
        QTest::keyClick(screen.windowHandle(), Qt::Key_Return);
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(chat.isRunning());
        QTest::keyClick(screen.windowHandle(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(screen.openSectionId(), std::optional<QString>(QStringLiteral("search")));
        QVERIFY(chat.isRunning());

        // Round every control of the screen: the text is never one of them.
        QSet<QWidget *> visited;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(screen.windowHandle(), Qt::Key(key),
                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget *keyboard = QApplication::focusWidget();
            QVERIFY(keyboard);
            QVERIFY2(keyboard != screen.pageEditor(), qPrintable(QString::number(i)));
            visited.insert(keyboard);
            if (!keyboard->testAttribute(Qt::WA_InputMethodEnabled))
                letter();
            QCOMPARE(editor.plainText(), text);
        }
        QVERIFY(visited.size() > 3);
        // Nor does what asks for the keyboard in the text (a section showing the page) take it.
        QWidget *keyboard = QApplication::focusWidget();
        screen.writeWhereShown();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), keyboard);
        letter();
        QCOMPARE(editor.plainText(), text);
        QVERIFY(chat.isRunning());

        feed->write(streamedText("Готово."));
        feed->end();
        QTRY_VERIFY(!chat.isRunning());
        // The run over, a letter on a control that does not take it goes to the text again.
        for (QWidget *keyboard = QApplication::focusWidget();
             keyboard->testAttribute(Qt::WA_InputMethodEnabled);
             keyboard = QApplication::focusWidget())
            QTest::keyClick(screen.windowHandle(), Qt::Key_Tab);
        letter();
        QTRY_COMPARE(editor.plainText().size(), text.size() + 1);
    }

    // The author has clicked into the text while the agent works, then presses a button of a
    // card ("Разрешить", an option of a question, "Повторить"): the keyboard is the panel's from
    // then on, also once the card goes, and what the author types while the agent goes on never
    // reaches the chapter; once the run is over the field has the caret. A click on the chat
    // list from the panel keeps the keyboard in the panel too, and there once the run is over.
    void aCardsButtonKeepsTheKeyboardInThePanel_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("Разрешить")
            << toolCall("call_1", "create_task", Json::object({ { "title", "Перечитать главу" } }))
            << "approve-agent-tool";
        QTest::newRow("an option of a question") << toolCall("call_1", "ask_author",
            Json::object({ { "question", "Как назвать героя?" },
                { "options",
                    Json::array({ Json::object({ { "label", "Анна" } }),
                        Json::object({ { "label", "Вера" } }) }) },
                { "multiSelect", false } })) << "agent-question-option-0";
        QTest::newRow("Повторить") << QByteArray() << "retry-agent-run";
        QTest::newRow("the chat list") << QByteArray("wait") << "agent-chat-list";
    }
    void aCardsButtonKeepsTheKeyboardInThePanel()
    {
        QFETCH(QByteArray, first);
        QFETCH(QString, pressed);
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        auto feed = std::make_shared<test::FakeStreamFeed>();
        if (first.isEmpty())
            server.responses = { test::FakeResponse::json(500, R"({"error":{"message":"boom"}})") };
        else if (first != "wait")
            server.responses = { test::FakeResponse::events({ first }) };
        server.responses.append(heldStream(feed));
        const qsizetype requests = server.responses.size();
        AgentPanelFixture f;
        WorkspaceScreen &screen = f.openWithAgentKey();
        QVERIFY(f.agentReady());
        AgentChatController &chat = *test::section<AgentSection>(screen.state())->chat();
        MorvaneEditorController &editor = *screen.state().bookSession()->documentController();
        const QString text = editor.blockAt(0).text();

        auto *field = f.find<QPlainTextEdit>("agent-message-field");
        field->setFocus();
        field->setPlainText(QStringLiteral("Сделай"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(f.find(pressed));
        // The author clicks into the text meanwhile (the chat list is clicked from the panel).
        const bool list = pressed == QStringLiteral("agent-chat-list");
        if (!list) {
            screen.pageEditor()->setFocus(Qt::MouseFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen.pageEditor()));
        }
        QWidget *target = f.find(pressed);
        if (auto *list = qobject_cast<QScrollArea *>(target))
            target = list->viewport();
        // The run changed a moment before the click: the panel's next update, the one that takes
        // the card away, waits for its interval.
        emit chat.changed();
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QTRY_COMPARE(server.requests.size(), requests);
        QTRY_VERIFY(!f.find("agent-tool-confirmation") && !f.find("agent-question-card")
            && !f.find("agent-error-card"));
        QVERIFY(chat.isRunning());

        QWidget *keyboard = QApplication::focusWidget();
        QVERIFY(keyboard);
        QVERIFY2(
            f.find("agent-inspector")->isAncestorOf(keyboard), keyboard->metaObject()->className());
        QTest::keyClicks(keyboard, QStringLiteral("www"));
        QCOMPARE(editor.blockAt(0).text(), text);

        feed->write(streamedText("Готово."));
        feed->end();
        QTRY_VERIFY(!chat.isRunning());
        // A card goes and hands the keyboard on; the chat list, clicked, keeps it.
        QTRY_COMPARE(QApplication::focusWidget(), list ? keyboard : field);
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }

    // The author selects the words of a failed run's card and sends the message written before:
    // the card goes with the keyboard, which stays in the panel while the agent works and is
    // back in the field once it is done.
    void aCardGoingWithTheKeyboardLeavesItInThePanel()
    {
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        auto feed = std::make_shared<test::FakeStreamFeed>();
        server.responses = { test::FakeResponse::json(500, R"({"error":{"message":"boom"}})"),
            heldStream(feed) };
        AgentPanelFixture f;
        WorkspaceScreen &screen = f.openWithAgentKey();
        QVERIFY(f.agentReady());
        AgentChatController &chat = *test::section<AgentSection>(screen.state())->chat();
        MorvaneEditorController &editor = *screen.state().bookSession()->documentController();
        auto *field = f.find<QPlainTextEdit>("agent-message-field");
        field->setFocus();
        field->setPlainText(QStringLiteral("Проверь главу"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(f.find("agent-error-detail"));

        field->setPlainText(QStringLiteral("Ещё раз"));
        QWidget *words = f.find("agent-error-detail");
        QTest::mouseClick(words, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTRY_COMPARE(QApplication::focusWidget(), words);
        QTest::mouseClick(f.find("send-agent-message"), Qt::LeftButton);
        QTRY_COMPARE(server.requests.size(), 2);
        QTRY_VERIFY(!f.find("agent-error-card"));
        QWidget *keyboard = QApplication::focusWidget();
        QVERIFY(keyboard);
        QVERIFY2(
            f.find("agent-inspector")->isAncestorOf(keyboard), keyboard->metaObject()->className());
        QTest::keyClicks(keyboard, QStringLiteral("www"));
        QCOMPARE(editor.blockAt(0).text(), QStringLiteral("Текст c1"));

        feed->write(streamedText("Готово."));
        feed->end();
        QTRY_VERIFY(!chat.isRunning());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }

    // A key saved from the panel's placeholder while the keyring asks for its password: the
    // agent takes the key at once, and the author talks to it. The keyring answers while the
    // answer streams, and the sheet completes only then: the run goes on in the same chat to its
    // end, asked once, and the conversation stays.
    void answeringTheKeyringNeverDropsARun()
    {
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        auto feed = std::make_shared<test::FakeStreamFeed>();
        server.responses = { heldStream(feed) };
        QTemporaryDir dir;
        KeyringSettings keyring(dir.filePath("morvane.sqlite"));
        test::MemoryKeyVault *vault = keyring.vault;
        vault->m_holdsWrites = true;
        AgentPanelFixture f;
        f.settingsInUse = &keyring.repository;
        WorkspaceScreen &screen = f.open();
        QVERIFY(f.revealed());
        screen.openSection(QStringLiteral("agent"));
        QTRY_VERIFY(f.find("open-agent-settings-from-panel"));
        f.find<QAbstractButton>("open-agent-settings-from-panel")->click();
        QTRY_VERIFY(f.find<QLineEdit>("agent-key-field"));
        f.find<QLineEdit>("agent-key-field")->setText(QStringLiteral("sk-новый"));
        f.find<QAbstractButton>("save-agent-settings-button")->click();
        QTRY_VERIFY(f.find("agent-inspector"));
        AgentSection &section = *test::section<AgentSection>(screen.state());
        AgentChatController *chat = section.chat();

        auto *field = f.find<QPlainTextEdit>("agent-message-field");
        field->setPlainText(QStringLiteral("Что в первой главе?"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(server.requests.size(), 1);
        feed->write(streamedText("В первой главе "));
        QVERIFY(!f.sheetClosed.isFinished());
        vault->answerHeldWrite();
        // The section goes on after the sheet first: this test's step runs after its step.
        bool sectionWentOn = false;
        QObject context;
        deliveredTo(&context, f.sheetClosed).andThen([&sectionWentOn] { sectionWentOn = true; });
        QTRY_VERIFY(sectionWentOn);
        QCOMPARE(section.chat(), chat);
        QVERIFY(chat->isRunning());

        feed->write(streamedText("маяк."));
        feed->end();
        QTRY_VERIFY(!chat->isRunning());
        QCOMPARE(section.chat(), chat);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(chat->messages().size(), 2);
        QCOMPARE(chat->messages().last().text(), QStringLiteral("В первой главе маяк."));
        // In the session list, as every finished conversation is.
        const QString id = chat->activeSession().id();
        const QList<AgentSession> sessions = chat->sessions();
        QVERIFY(std::any_of(sessions.cbegin(), sessions.cend(), [&id](const AgentSession &one) {
            return one.id() == id && one.messages().size() == 2;
        }));
        QCOMPARE(vault->m_key, QStringLiteral("sk-новый"));
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }

    // The keyring keeps the agent's key and asks for its password first. Opening the book asks
    // it nothing; opening the agent says what it waits for, and the settings sheet opened then
    // shares the one read, so one answer to the prompt answers both. A cancelled prompt leaves
    // the key unread, not missing.
    void theAgentSaysItWaitsForTheKeyring_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("unlocked") << false;
        QTest::newRow("prompt cancelled") << true;
    }
    void theAgentSaysItWaitsForTheKeyring()
    {
        QFETCH(bool, cancelled);
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        QTemporaryDir dir;
        const QString path = dir.filePath("morvane.sqlite");
        {
            StoredAgentSettingsRepository earlier(std::make_unique<SqliteAgentSettingsStore>(path),
                std::make_unique<test::MemoryKeyVault>(true), std::make_unique<test::NoModels>());
            QVERIFY(test::settle(earlier.save(AgentSettings(
                std::nullopt, kGigaChatProviderId, QStringLiteral("ключ-гигачата"), true))));
        }
        KeyringSettings keyring(path);
        test::MemoryKeyVault *vault = keyring.vault;
        vault->m_key = QStringLiteral("ключ-гигачата");
        vault->m_holdsReads = true;
        AgentPanelFixture f;
        f.settingsInUse = &keyring.repository;
        WorkspaceScreen &screen = f.open();
        QVERIFY(f.revealed());
        QCOMPARE(vault->m_reads, 0);

        screen.openSection(QStringLiteral("agent"));
        QTRY_VERIFY(f.find("agent-starting-text"));
        QCOMPARE(f.find<QLabel>("agent-starting-text")->text(),
            QStringLiteral("Читаем ключ агента из системного хранилища паролей…"));
        QCOMPARE(f.find<QLabel>("agent-panel-subtitle")->text(), QStringLiteral("GigaChat"));
        showAgentSettings(&screen, keyring.repository);
        QTRY_VERIFY(f.find("agent-key-reading"));
        QCOMPARE(vault->m_reads, 1);

        vault->m_cancelsPrompt = cancelled;
        vault->answerHeldReads();
        if (!cancelled) {
            QTRY_VERIFY(f.find("agent-inspector"));
            QTRY_COMPARE(
                f.find<QLineEdit>("agent-key-field")->text(), QStringLiteral("ключ-гигачата"));
        } else {
            QTRY_VERIFY(f.find<QLabel>("agent-placeholder-text"));
            QCOMPARE(f.find<QLabel>("agent-placeholder-text")->text(), agentKeyUnreadText());
            QTRY_VERIFY(f.find<AgentSettingsSheet>("agent-settings-sheet")->keyUnread());
            QVERIFY(f.find("agent-key-unread")->isVisible());
        }
        QCOMPARE(vault->m_reads, 1);
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }

    // Without a chat the section shows its placeholder, naming the provider the settings choose,
    // and follows a change of provider.
    void placeholderNamesTheProvider()
    {
        AgentPanelFixture f;
        f.settings.stored = AgentSettings(std::nullopt, kGigaChatProviderId, QString(), true);
        f.open();
        QVERIFY(f.revealed());
        f.screen->openSection(QStringLiteral("agent"));
        QTRY_VERIFY(f.find("agent-inspector-placeholder"));
        QTRY_COMPARE(f.find<QLabel>("agent-panel-subtitle")->text(), QStringLiteral("GigaChat"));

        AgentSettings deepSeek(std::nullopt, kDeepSeekProviderId, QString(), true);
        f.settings.save(deepSeek);
        QTRY_COMPARE(f.find<QLabel>("agent-panel-subtitle")->text(), QStringLiteral("DeepSeek"));
    }

    // A first key saved in the settings is the agent's at once, also while the desktop's secret
    // service keeps its write waiting (on a first use it asks the user for a keyring password
    // first): the panel stops asking for a key and the next message goes out with it.
    void aSavedKeyIsTakenAtOnce()
    {
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        server.responses = { test::FakeResponse::events(
            { R"({"choices":[{"delta":{"content":"Ключ принят."}}]})" }) };
        QTemporaryDir dir;
        KeyringSettings keyring(dir.filePath("morvane.sqlite"));
        test::MemoryKeyVault *vault = keyring.vault;
        vault->m_holdsWrites = true;
        StoredAgentSettingsRepository &stored = keyring.repository;
        AgentPanelFixture f;
        f.settingsInUse = &stored;
        WorkspaceScreen &screen = f.open();
        QVERIFY(f.revealed());
        screen.openSection(QStringLiteral("agent"));
        QTRY_VERIFY(f.find("agent-inspector-placeholder"));
        QTRY_VERIFY(test::section<AgentSection>(screen.state())->startError());

        QFuture<void> saved = stored.save(
            AgentSettings(std::nullopt, kDeepSeekProviderId, QStringLiteral(" sk-saved "), false));
        QTRY_VERIFY(f.find("agent-inspector"));
        QVERIFY(!f.find("agent-inspector-placeholder"));
        auto *field = f.find<QPlainTextEdit>("agent-message-field");
        field->setPlainText(QStringLiteral("Что в первой главе?"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.constFirst().headers.value("authorization"),
            QByteArray("Bearer sk-saved"));
        QTRY_VERIFY(!test::section<AgentSection>(screen.state())->chat()->isRunning());

        // Kept by the service later, the same key is read from there.
        QVERIFY(!saved.isFinished());
        vault->answerHeldWrite();
        QVERIFY(test::settle(saved));
        QCOMPARE(vault->m_key, QStringLiteral("sk-saved"));
        QFuture<AgentSettings> loaded = stored.load();
        QVERIFY(test::settle(loaded));
        QCOMPARE(loaded.result().apiToken(), QStringLiteral("sk-saved"));
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }

    // A message written and not sent is still there when the author comes back to the agent
    // from another section.
    void anUnsentMessageOutlivesTheSection()
    {
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        AgentPanelFixture f;
        WorkspaceScreen &screen = f.openWithAgentKey();
        QVERIFY(f.agentReady());
        const QString draft = QStringLiteral("Проверь, не повторяется ли слово «вдруг» во второй главе");
        f.find<QPlainTextEdit>("agent-message-field")->setPlainText(draft);

        screen.openSection(QStringLiteral("notes"));
        QTRY_VERIFY(!f.find("agent-inspector"));
        screen.openSection(QStringLiteral("agent"));
        QTRY_VERIFY(f.find("agent-inspector"));
        QCOMPARE(f.find<QPlainTextEdit>("agent-message-field")->toPlainText(), draft);
        QVERIFY(server.requests.isEmpty());
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }

    // With a chapter that cannot be read on screen, the agent's open chapter is that one, not
    // the chapter the editor keeps behind it: every tool that reads or changes the open chapter
    // refuses, naming it, and the chapter behind it is left as it was, with no proposal in it.
    void theOpenChapterIsTheOneOnScreenWhenItCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("get_open_chapter")
            << toolCall("call_1", "get_open_chapter", Json::object());
        QTest::newRow("propose_edit") << toolCall("call_1", "propose_edit",
            Json::object({ { "kind", "replace" }, { "anchorQuote", "Текст" }, { "replacement", "Отец" },
                { "reason", "Так лучше." } }));
        QTest::newRow("replace_text") << toolCall("call_1", "replace_text",
            Json::object({ { "pattern", "Текст" }, { "replacement", "Отец" } }));
        QTest::newRow("propose_append") << toolCall("call_1", "propose_append",
            Json::object({ { "content", "Новый абзац." }, { "reason", "Продолжение." } }));
        QTest::newRow("list_pages") << toolCall("call_1", "list_pages", Json::object());
        // Opening the one on screen says why it cannot be opened, by its title.
        QTest::newRow("open_chapter") << toolCall(
            "call_1", "open_chapter", Json::object({ { "chapterId", "c2" } }));
    }
    void theOpenChapterIsTheOneOnScreenWhenItCannotBeRead()
    {
        QFETCH(QByteArray, call);
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("MORVANE_DEEPSEEK_API_ROOT"); });
        server.responses = { test::FakeResponse::events({ call }),
            test::FakeResponse::events({ textEvent("Не получилось.") }) };
        AgentPanelFixture f;
        QVERIFY(f.agentReadyWithUnreadableSecondChapter());
        WorkspaceScreen &screen = *f.screen;
        BookSession &book = *screen.state().bookSession();
        const QString title = book.outline().chapters().at(1).title();
        AgentChatController &chat = *test::section<AgentSection>(screen.state())->chat();
        chat.setAllowActionsWithoutConfirmation(true);
        EditsService &edits = *test::section<EditsSection>(screen.state())->service();
        const QString text = book.documentController()->plainText();
        const QList<BookEdit> proposals = edits.listEdits();

        QVERIFY(test::clickInStructure(screen, QStringLiteral("chapter-tile-c2")));
        QTRY_COMPARE(screen.state().pagination().unreadableChapterShown(),
            std::optional<QString>(QStringLiteral("c2")));
        chat.send(QStringLiteral("Поправь открытую главу"));
        QTRY_COMPARE(server.requests.size(), 2);
        QTRY_VERIFY(!chat.isRunning());

        const Json answer = toolAnswer(server.requests.at(1));
        QVERIFY2(answer.contains("error"), answer.dump().c_str());
        const QString error = QString::fromStdString(answer["error"].get<std::string>());
        // The file tells no title here: the chapter is named by the one it is listed under, or
        // by none.
        QVERIFY2(error.contains(QStringLiteral("не удалось прочитать")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("«") + title + QStringLiteral("»"))
                || (title == untitledChapterTitle() && !error.contains(QStringLiteral("«»"))),
            qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("c2")) && !error.contains(QStringLiteral(".json")),
            qPrintable(error));
        QCOMPARE(book.openChapterId(), QStringLiteral("c1"));
        QCOMPARE(book.documentController()->plainText(), text);
        QCOMPARE(edits.listEdits(), proposals);
        QCOMPARE(screen.state().pagination().unreadableChapterShown(),
            std::optional<QString>(QStringLiteral("c2")));
    }

    // The structure the agent is given names as open the chapter on screen, also when it cannot
    // be read: the editor's chapter behind it is no chapter the author is in.
    void theStructureNamesTheChapterOnScreenAsOpen()
    {
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("MORVANE_DEEPSEEK_API_ROOT"); });
        server.responses
            = { test::FakeResponse::events({ toolCall("call_1", "move_chapter",
                    Json::object({ { "chapterId", "c1" }, { "newIndex", 0 } })) }),
                  test::FakeResponse::events({ textEvent("Готово.") }) };
        AgentPanelFixture f;
        QVERIFY(f.agentReadyWithUnreadableSecondChapter());
        WorkspaceScreen &screen = *f.screen;
        AgentChatController &chat = *test::section<AgentSection>(screen.state())->chat();
        chat.setAllowActionsWithoutConfirmation(true);
        QVERIFY(test::clickInStructure(screen, QStringLiteral("chapter-tile-c2")));
        QTRY_COMPARE(screen.state().pagination().unreadableChapterShown(),
            std::optional<QString>(QStringLiteral("c2")));
        chat.send(QStringLiteral("Какая глава открыта?"));
        QTRY_COMPARE(server.requests.size(), 2);
        QTRY_VERIFY(!chat.isRunning());
        const Json answer = toolAnswer(server.requests.at(1));
        QVERIFY2(answer.value("openChapterId", Json()) == Json("c2"), answer.dump().c_str());
    }

    // Opening the chapter the editor keeps, while one that cannot be read is on screen, brings
    // it on screen: the agent and the author are in the same chapter again, and the structure
    // marks it. "Показать в тексте" does the same for a correction in it.
    void theAgentOpeningTheEditorsChapterShowsIt_data()
    {
        QTest::addColumn<bool>("byCorrection");
        QTest::newRow("open_chapter") << false;
        QTest::newRow("Показать в тексте") << true;
    }
    void theAgentOpeningTheEditorsChapterShowsIt()
    {
        QFETCH(bool, byCorrection);
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("MORVANE_DEEPSEEK_API_ROOT"); });
        server.responses = { test::FakeResponse::events({ toolCall("call_1", "open_chapter",
                                 Json::object({ { "chapterId", "c1" } })) }),
            test::FakeResponse::events({ textEvent("Открыл.") }) };
        AgentPanelFixture f;
        QVERIFY(f.agentReadyWithUnreadableSecondChapter());
        WorkspaceScreen &screen = *f.screen;
        BookSession &book = *screen.state().bookSession();
        WorkspacePagination &pagination = screen.state().pagination();
        QString correction;
        if (byCorrection) {
            const EditProposalResult result = test::resultOf(
                test::section<EditsSection>(screen.state())
                    ->service()
                    ->proposeEdit(QStringLiteral("c1"), BookEditKind::replace,
                        QStringLiteral("Текст"), QStringLiteral("Новый текст"), QString(), 0));
            correction = std::get<EditProposed>(result).edit().id();
        }

        QVERIFY(test::clickInStructure(screen, QStringLiteral("chapter-tile-c2")));
        QTRY_COMPARE(pagination.unreadableChapterShown(), std::optional<QString>("c2"));
        if (byCorrection) {
            test::section<AgentSection>(screen.state())->showCorrection(correction);
            QTRY_COMPARE(book.documentController()->selectedText(),
                std::optional(QStringLiteral("Новый текст")));
        } else {
            AgentChatController &chat = *test::section<AgentSection>(screen.state())->chat();
            chat.send(QStringLiteral("Открой первую главу"));
            QTRY_COMPARE(server.requests.size(), 2);
            QTRY_VERIFY(!chat.isRunning());
            const Json answer = toolAnswer(server.requests.at(1));
            QVERIFY2(answer.value("success", false), answer.dump().c_str());
        }
        QTRY_COMPARE(pagination.unreadableChapterShown(), std::nullopt);
        QCOMPARE(pagination.expandedChapterId(), std::optional<QString>("c1"));
        QTRY_VERIFY(!screen.pageEditor()->isWritingHeld());
        QCOMPARE(pagination.visibleBookPage(), 1);
    }

    // "Показать в тексте": the chapter of an applied correction opens and its text is selected.
    void showsAnAppliedCorrection()
    {
        AgentPanelFixture f;
        WorkspaceScreen &screen = f.open();
        QVERIFY(f.revealed());
        const EditProposalResult result = test::resultOf(
            test::section<EditsSection>(screen.state())
                ->service()
                ->proposeEdit(QStringLiteral("c1"), BookEditKind::replace, QStringLiteral("Текст"),
                    QStringLiteral("Новый текст"), QString(), 0));
        const QString id = std::get<EditProposed>(result).edit().id();
        QVERIFY(test::settle(screen.state().bookSession()->openChapter(QStringLiteral("c2"))));
        QTRY_COMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c2"));

        test::section<AgentSection>(screen.state())->showCorrection(id);
        QTRY_COMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c1"));
        QTRY_COMPARE(screen.state().bookSession()->documentController()->selectedText(),
            std::optional(QStringLiteral("Новый текст")));

        // An id the edits service never applied changes nothing.
        test::section<AgentSection>(screen.state())->showCorrection(QStringLiteral("edit-unknown"));
        QCOMPARE(screen.state().bookSession()->openChapterId(), QStringLiteral("c1"));
    }

    // The author asks; the model corrects a phrase (applied at once) and wants a task, which the
    // author allows; the correction is shown in the text and undone there.
    void askAllowSeeAndUndo()
    {
        test::FakeModelServer server;
        qputenv("MORVANE_DEEPSEEK_API_ROOT", server.url().toString().toUtf8());
        server.responses = {
            test::FakeResponse::events({ toolCall("call_1", "propose_edit",
                Json::object({ { "kind", "replace" }, { "anchorQuote", "Текст c1" },
                    { "replacement", "Ясный текст c1" }, { "reason", "Точнее" } })) }),
            test::FakeResponse::events({ toolCall("call_2", "create_task", Json::object({ { "title", "Перечитать главу" } })) }),
            test::FakeResponse::events({ R"({"choices":[{"delta":{"content":"Поправил фразу и завёл задачу."}}]})" }),
        };
        AgentPanelFixture f;
        WorkspaceScreen &screen = f.openWithAgentKey();
        QVERIFY(f.agentReady());

        auto *field = f.find<QPlainTextEdit>("agent-message-field");
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        field->setPlainText(QStringLiteral("Поправь первую фразу и напомни перечитать главу"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(f.find("agent-tool-confirmation"));
        QCOMPARE(screen.state().bookSession()->documentController()->blockAt(0).text(),
            QStringLiteral("Ясный текст c1"));
        f.find<QAbstractButton>("approve-agent-tool")->click();
        QTRY_VERIFY(
            !test::section<AgentSection>(screen.state())->chat()->isRunning());
        QCOMPARE(server.requests.size(), 3);

        const QRegularExpression openKey(QStringLiteral("^agent-correction-open-"));
        QTRY_COMPARE(screen.findChildren<QAbstractButton *>(openKey).size(), 1);
        screen.findChildren<QAbstractButton *>(openKey).constFirst()->click();
        MorvaneEditorController &editor = *screen.state().bookSession()->documentController();
        QTRY_COMPARE(editor.selectedText(), std::optional(QStringLiteral("Ясный текст c1")));
        // The keyboard went with the correction shown: Ctrl+Z, as the author presses it, undoes
        // it in the book rather than in the message field the author wrote in.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen.pageEditor()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor.blockAt(0).text(), QStringLiteral("Текст c1"));
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
    }
};

MORVANE_TEST(TestWorkspaceScreenAgentPanel)
#include "tst_workspace_screen_agent_panel.moc"
