/*
 * Checks how an agent chat is put together from the settings and the open book, and what the model
 * is then sent. The factory loads the settings, asks for a runtime and returns a controller; the
 * tests send it a message, let a scripted provider play the model's turns, and read the requests
 * that provider recorded. The same book is also damaged on disk in several ways, to see that a run
 * goes on and names unreadable chapters in words fit for the author. The remaining tests call
 * smaller steps directly: the choice of model, the background reading of chapters and the text of
 * a character card.
 */
#include "agent_test_doubles.h"
#include "book_tool_doubles.h"
#include "core/base/background.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/ai/infrastructure/workspace_agent_controller_factory.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/cast_fixture.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/memory/application/book_memory.h"
#include "features/project/infrastructure/project_workspace.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/held_pool.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Settings held in memory. Each operation is done by the time it returns, and its future is ready
// at once.
class FakeAgentSettings : public AgentSettingsRepository
{
public:
    AgentSettings stored;
    int loads = 0;

    QFuture<AgentSettings> load() override
    {
        ++loads;
        return QtFuture::makeReadyFuture(stored);
    }
    QFuture<AgentSettings> loadWithoutKey() override
    {
        // The key is blanked in a copy that is handed out; the stored settings keep theirs.
        return QtFuture::makeReadyFuture(stored.withApiToken(QString()));
    }
    QFuture<void> save(
        const AgentSettings &settings, AgentKeySave key = AgentKeySave::write) override
    {
        // With keep, the key passed in is ignored and the stored one is carried over into the new
        // settings. The right side is worked out before the assignment, so the old key is still
        // there to be read.
        stored = key == AgentKeySave::keep ? settings.withApiToken(stored.apiToken()) : settings;
        // Sent after the new value is in place, so a listener that loads again in response gets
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
};

// The scripted model under the provider the settings choose.
class ScriptedDeepSeek : public ScriptedProvider
{
public:
    // The rig's settings name this provider, so the adapter has to answer to the same id for the
    // runtime to choose it.
    QString providerId() const override { return kDeepSeekProviderId; }
};

// Memory that starts empty and drops what is saved, so nothing remembered finds its way into the
// requests the tests compare.
class FactoryMemory : public MemoryStore
{
public:
    QFuture<QList<MemoryEntry>> load() override
    {
        return QtFuture::makeReadyFuture(QList<MemoryEntry>());
    }
    QFuture<void> save(const QList<MemoryEntry> &) override { return QtFuture::makeReadyFuture(); }
};

// A cast in a temporary folder, with its service over the chapters given.
struct Cast
{
    // The order of these fields matters: the store takes its path from the folder, the characters
    // refer to the store and the service to the characters. They are destroyed in reverse, so none
    // outlives what it refers to.
    QTemporaryDir folder;
    WorkspaceCharactersStore store { folder.path() };
    BookCharacters characters { store };
    // The service's loader reads this field through this struct, so a Cast has to stay where it
    // was built.
    ChapterDocumentList chapters;
    std::unique_ptr<WorkspaceCharactersService> service;

    Cast(const QList<BookCharacter> &cast, const QList<CharacterRelationship> &relationships,
        const ChapterDocumentList &text = {})
        : chapters(text)
    {
        // The cast goes through the real file format: it is written first and then loaded, since
        // the load below reads what is on disk.
        writeFileBytes(store.filePath(), WorkspaceCharactersStore::encode({ cast, relationships }));
        settle(characters.load());
        service = std::make_unique<WorkspaceCharactersService>(
            characters,
            [this](const std::function<bool()> &) { return QtFuture::makeReadyFuture(chapters); },
            nullptr, nullptr);
        // Waits for the first scan of the chapters, so that mentions are already found when a test
        // asks for a card.
        settle(service->rescan());
    }
};

// The text is made from the id, so c1 gives "Факт c1" and a card can be searched for one
// particular fact. The owner is fixed as char-anna, and a character used with it needs that id.
CharacterFact fact(const QString &id, FactCertainty certainty)
{
    return CharacterFact(id, QStringLiteral("char-anna"), QStringLiteral("Факт ") + id,
        FactSource::author, certainty, fixtureTime());
}

struct FactoryRig
{
    ToolBook book;
    FakeAgentSettings settings;
    std::shared_ptr<ScriptedDeepSeek> provider = std::make_shared<ScriptedDeepSeek>();
    // The settings each runtime was asked for, in order. An empty list shows that the factory
    // stopped before making one.
    QList<AgentSettings> runtimesAskedFor;
    BookMemory memory { std::make_shared<FactoryMemory>(), {} };

    // The inputs point into this rig, and the runtime callback captures it, so the rig must
    // outlive the factory and the chats made from it. Without a characters service the pointer
    // stays null.
    WorkspaceAgentFactoryInputs inputs(CharactersService *characters = nullptr)
    {
        WorkspaceAgentFactoryInputs in;
        in.settings = &settings;
        in.session = book.session.get();
        in.repository = &book.book.repository();
        in.notes = &book.notes;
        in.edits = &book.edits;
        in.tasks = &book.tasks;
        in.pages = [] { return QList<QStringList>(); };
        in.memory = &memory;
        in.characters = characters;
        in.projectInfo = [] { return BookProjectInfo { QStringLiteral("Книга"), QString() }; };
        // Every runtime gets the same scripted provider, which is how a test can read the requests
        // after the factory has hidden the runtime inside the controller.
        in.runtime = [this](const AgentSettings &chosen) -> std::shared_ptr<MorvaneAiRuntime> {
            runtimesAskedFor.append(chosen);
            return std::make_shared<AgenticAiRuntime>(
                QList<std::shared_ptr<AgenticProviderAdapter>> { provider });
        };
        return in;
    }
};

} // namespace

class TestWorkspaceAgentControllerFactory : public QObject
{
    Q_OBJECT

private slots:
    void aChatOffersEveryToolAndReadsTheBookAsItStands()
    {
        FactoryRig rig;
        // No model is chosen and the key has blanks around it: such a key still counts as given,
        // unlike one made of blanks alone.
        rig.settings.stored = AgentSettings(std::nullopt, kDeepSeekProviderId,
            QStringLiteral("  sk-key  "), false);
        Cast cast({ plainCharacter("char-anna", "Анна") }, {});
        // Words typed into the open chapter and not saved yet.
        MorvaneEditorController &editor = rig.book.editor();
        // Inserted at the very start, so the chapter reads "Несохранённое начало. Текст c1" in the
        // editor while its file holds the old text.
        QVERIFY(editor.replaceTextRange(QStringLiteral("c1-b1"), 0, 0,
            QStringLiteral("Несохранённое начало. ")));
        rig.provider->script = { ScriptedTurn::text(QStringLiteral("Готово.")) };

        const WorkspaceAgentChat chat
            = resultOf(WorkspaceAgentControllerFactory(rig.inputs(cast.service.get())).create());
        QVERIFY(chat.controller);
        QVERIFY(chat.sessionStore);
        // The runtime is made once, while the chat is created, before any message is sent.
        QCOMPARE(rig.runtimesAskedFor.size(), 1);
        QCOMPARE(rig.runtimesAskedFor.constFirst(), rig.settings.stored);

        resultOf(chat.controller->send(QStringLiteral("О чём книга?")));
        // The request leaves some time after send() has delivered its result, so the test waits
        // for it before reading the recorded lists.
        QTRY_COMPARE(rig.provider->requests.size(), 1);
        // The book's 44 tools, then the 27 of the cast.
        const QStringList offered = rig.provider->offeredTools.constFirst();
        // An exact count, 71 in all: adding or removing a tool has to change this number too.
        QCOMPARE(offered.size(), 44 + 27);
        QCOMPARE(offered.constFirst(), QStringLiteral("ask_author"));
        QVERIFY(offered.contains(QStringLiteral("remember")));
        QVERIFY(offered.contains(QStringLiteral("restore_book")));
        // forget_memory belongs to the book's tools and list_characters to those of the cast, so
        // this pins the order of the two groups.
        QVERIFY(offered.indexOf(QStringLiteral("forget_memory"))
            < offered.indexOf(QStringLiteral("list_characters")));

        const QList<AiMessage> &request = rig.provider->requests.constFirst();
        QString sent;
        // The messages are joined because the test does not care which of them carries the book's
        // text.
        for (const AiMessage &message : request)
            sent += message.plainText();
        QVERIFY2(sent.contains(QStringLiteral("Несохранённое начало. Текст c1")), qPrintable(sent));
        QVERIFY(sent.contains(QStringLiteral("Текст c2")));
        QVERIFY(sent.contains(QStringLiteral("Текст c3")));
        // The run must have ended before dispose(), so that the controller is not closed in the
        // middle of a turn.
        QTRY_VERIFY(!chat.controller->isRunning());
        chat.controller->dispose();
    }

    void aBlankKeyIsNotConfiguredAndMakesNothing()
    {
        FactoryRig rig;
        // A space, a tab and a space: the key is not empty, but nothing is left of it once blanks
        // are ignored.
        rig.settings.stored = AgentSettings(std::nullopt, kGigaChatProviderId,
            QStringLiteral(" \t "), true);
        const QFuture<WorkspaceAgentChat> made
            = WorkspaceAgentControllerFactory(rig.inputs()).create();
        QVERIFY(settle(made));
        QCOMPARE(failureMessage(made),
            QStringLiteral("Укажите ключ доступа в меню «Настройки → Настройки агента»."));
        // The message was compared above; this checks the type, which callers can catch on its
        // own. QFAIL returns from the test if no exception comes.
        try {
            made.result();
            QFAIL("a chat was made");
        } catch (const AgentNotConfiguredException &) {
        }
        // The key is checked before a runtime is asked for, so a refusal leaves nothing behind to
        // close.
        QVERIFY(rig.runtimesAskedFor.isEmpty());
    }

    void theModelOfTheSettings_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("window");
        QTest::addColumn<bool>("reasoning");

        // An empty choice stands for no model in the settings, and the provider's default is then
        // expected.
        QTest::newRow("deepseek automatic") << "deepseek" << "" << "deepseek-v4-pro"
                                            << "DeepSeek V4 Pro" << qint64(1000000) << true;
        QTest::newRow("deepseek flash") << "deepseek" << "deepseek-v4-flash" << "deepseek-v4-flash"
                                        << "DeepSeek V4 Flash" << qint64(1000000) << true;
        // A model that is not known by name is still used as written. Its id serves as the label,
        // and it gets the same window and reasoning as the known DeepSeek models.
        QTest::newRow("deepseek unknown") << "deepseek" << "deepseek-x" << "deepseek-x"
                                          << "deepseek-x" << qint64(1000000) << true;
        QTest::newRow("gigachat automatic") << "gigachat" << "" << "GigaChat-3-Ultra"
                                            << "GigaChat-3-Ultra" << qint64(128000) << false;
        // For GigaChat the label is the id itself. These rows expect the smaller window and no
        // reasoning.
        QTest::newRow("gigachat live list") << "gigachat" << "GigaChat-2-Max" << "GigaChat-2-Max"
                                            << "GigaChat-2-Max" << qint64(128000) << false;
    }

    void theModelOfTheSettings()
    {
        QFETCH(QString, provider);
        QFETCH(QString, chosen);
        QFETCH(QString, model);
        QFETCH(QString, label);
        QFETCH(qint64, window);
        QFETCH(bool, reasoning);

        // The empty string of the row becomes nullopt here, since a chosen model with an empty
        // name would be a different case.
        const AgentSettings settings(chosen.isEmpty() ? std::nullopt : std::optional(chosen),
            provider, QStringLiteral("key"), true);
        const ModelDescriptor descriptor = agentModelFor(settings);
        QCOMPARE(descriptor.providerId(), provider);
        QCOMPARE(descriptor.modelName(), model);
        QCOMPARE(descriptor.displayName(), label);
        QCOMPARE(descriptor.contextWindow(), window);
        QCOMPARE(descriptor.capabilities().contains(ModelCapability::reasoning), reasoning);
        // These four are expected in every row, whatever the provider; only reasoning varies with
        // it.
        for (const ModelCapability basic : { ModelCapability::textInput,
                 ModelCapability::textOutput, ModelCapability::streaming,
                 ModelCapability::toolCalling })
            QVERIFY(descriptor.capabilities().contains(basic));
    }

    // The agent reads the whole book before each run and for each reading tool: the window's
    // thread must go on meanwhile, and the chapters come back whole, the open one as typed.
    void theBookIsReadWhileTheWindowGoesOn()
    {
        // Four chapters, c1 to c4: one is open with unsaved words, and the others have to come
        // from disk.
        ToolBook book(4);
        QVERIFY(book.editor().replaceTextRange(QStringLiteral("c1-b1"), 0, 0,
            QStringLiteral("Несохранённое начало. ")));
        bool windowTurned = false;
        // A queued call runs only when the event loop turns, so the flag shows whether the
        // window's thread went on while the chapters were being read.
        QMetaObject::invokeMethod(this, [&windowTurned] { windowTurned = true; }, Qt::QueuedConnection);

        // Declared outside the block so that it outlives the held pools: the reading can finish
        // only once they are released.
        QFuture<QList<BookContextChapter>> loading;
        {
            // With no worker free, whatever is read on the window's thread is read by now; the
            // chapters are read on the lowered pool, whose reads would otherwise end at once on a
            // busy machine.
            const test::HeldPool held;
            const test::HeldPool heldReaders(lowPriorityPool());
            loading = loadAgentChapters(*book.session, book.book.repository());
            QVERIFY2(!loading.isFinished(), "the book was read on the window's thread");
        }
        // The pools are free again here. Waiting for the result turns the event loop, which also
        // lets the queued call above run.
        const QList<BookContextChapter> chapters = resultOf(loading);
        QVERIFY(windowTurned);
        QCOMPARE(chapters.size(), 4);
        QCOMPARE(chapters.at(0).id, QStringLiteral("c1"));
        QCOMPARE(chapters.at(0).text, QStringLiteral("Несохранённое начало. Текст c1"));
        QCOMPARE(chapters.at(3).title, QStringLiteral("Глава c4"));
        QCOMPARE(chapters.at(3).text, QStringLiteral("Текст c4"));

        // One chapter that cannot be read is listed with why, and the others are still read.
        QVERIFY(QFile::remove(ProjectWorkspace(book.book.session().workspacePath())
                                  .absolutePath(ProjectWorkspace::documentPath(QStringLiteral("c3")))));
        const QList<BookContextChapter> broken
            = resultOf(loadAgentChapters(*book.session, book.book.repository()));
        QCOMPARE(broken.size(), 4);
        // The whole entry is compared: id and title are still known without the file, the text is
        // empty, and the reason says nothing of a path.
        QCOMPARE(broken.at(2),
            (BookContextChapter { QStringLiteral("c3"), QStringLiteral("Глава c3"), QString(),
                QStringLiteral("её текста нет в файле книги.") }));
        QCOMPARE(broken.at(3).text, QStringLiteral("Текст c4"));
    }

    // A book with chapters that cannot be read: the run goes on with what can be read, and every
    // reading tool tells the model which chapters could not be read and why, in words that name
    // no file of the book.
    void theAgentRunsInABookWithUnreadableChapters()
    {
        FactoryRig rig;
        rig.settings.stored
            = AgentSettings(std::nullopt, kDeepSeekProviderId, QStringLiteral("sk-key"), false);
        const ProjectWorkspace workspace(rig.book.book.session().workspacePath());
        // Valid JSON that is not a chapter, as against the next file, which breaks off in the
        // middle of a key. The two must be told apart in the reasons given.
        QVERIFY(writeFileBytes(workspace.absolutePath(ProjectWorkspace::documentPath("c2")), "[]"));
        QVERIFY(writeFileBytes(workspace.absolutePath(ProjectWorkspace::documentPath("c3")),
            "{\"id\": \"c3\", \"title\": \"Глава c3\", \"blocks\": [{\"id\": \"c3-b1\", \"te"));
        // Three tool calls and a closing text make four turns, and so four requests. Each request
        // after the first carries the answer to the call before it.
        rig.provider->script = { ScriptedTurn::call("t1", "list_chapters", "{}"),
            ScriptedTurn::call("t2", "read_chapter", R"({"chapterId":"c2"})"),
            ScriptedTurn::call("t3", "search_book", R"({"query":"Текст"})"),
            ScriptedTurn::text(QStringLiteral("Готово.")) };

        const WorkspaceAgentChat chat
            = resultOf(WorkspaceAgentControllerFactory(rig.inputs()).create());
        resultOf(chat.controller->send(QStringLiteral("Что в книге?")));
        QTRY_VERIFY(!chat.controller->isRunning());
        // Unreadable chapters must not end the run as failed; the model hears of them and the run
        // completes.
        QCOMPARE(chat.controller->run().status(), AgentRunStatus::completed);
        QCOMPARE(rig.provider->requests.size(), 4);

        // The book context holds the chapter that can be read and names the two that cannot.
        QString context;
        for (const AiMessage &message : rig.provider->requests.constFirst())
            context += message.plainText();
        QVERIFY2(context.contains(QStringLiteral("Текст c1")), qPrintable(context));
        // The chapter stays in the list with its id, so the model knows that it exists and does
        // not take it for deleted.
        QVERIFY2(context.contains(QStringLiteral(
                     "[c2] Глава c2 — UNREADABLE: Главу «Глава c2» не удалось прочитать: "
                     "на её месте в файле книги записана не глава.")),
            qPrintable(context));
        QVERIFY(context.contains(QStringLiteral("[c3] Глава c3 — UNREADABLE: Главу «Глава c3» не "
                                                "удалось прочитать: её текст повреждён")));

        // Gives the last tool result in a request: later results overwrite earlier ones in the
        // loop. As request 0 comes before any call, request n holds the answer to call n, so
        // answerTo(2) is that of read_chapter.
        const auto answerTo = [&rig](int request) {
            QString answers;
            for (const AiMessage &message : rig.provider->requests.at(request)) {
                for (const AiContentPart &part : message.parts()) {
                    if (const auto *result = std::get_if<AiToolResultPart>(&part))
                        answers = QString::fromUtf8(json::toCompactText(result->result().json()));
                }
            }
            return answers;
        };
        const QString listed = answerTo(1);
        // "Текст c1" has 8 characters. The brace right after the count shows that a readable
        // chapter carries no readable or problem field.
        QVERIFY2(
            listed.contains(QStringLiteral(R"("id":"c1","title":"Глава c1","characterCount":8})")),
            qPrintable(listed));
        QVERIFY(listed.contains(
            QStringLiteral("\"id\":\"c3\",\"title\":\"Глава "
                           "c3\",\"characterCount\":0,\"readable\":false,\"problem\":\"Главу "
                           "«Глава c3» не удалось прочитать: её текст повреждён: запись обрывается "
                           "или испорчена. Её текст недоступен")));
        const QString read = answerTo(2);
        // Only the start is compared, so the tool may add advice after the reason.
        QVERIFY2(read.startsWith(
                     QStringLiteral("{\"error\":\"Главу «Глава c2» не удалось прочитать: на её "
                                    "месте в файле книги записана не глава.")),
            qPrintable(read));
        const QString found = answerTo(3);
        // The search still returns its finds from the readable chapter, and names beside them the
        // chapters it could not look into. Otherwise the model could take a missing find for proof
        // that the text is not in the book.
        QVERIFY2(found.contains(QStringLiteral(R"("quote":"Текст c1")")), qPrintable(found));
        QVERIFY(found.contains(QStringLiteral(R"("unreadableChapters":[{"id":"c2")")));
        QVERIFY(found.contains(QStringLiteral(R"({"id":"c3","title":"Глава c3")")));
        // Chapter files lie under this folder, so its name in an answer would mean that a path had
        // slipped into the wording.
        for (const QString &answer : { listed, read, found })
            QVERIFY2(!answer.contains(QStringLiteral("content/")), qPrintable(answer));
        chat.controller->dispose();
    }

    // A chapter that cannot be read, now or in a version, is named to the model by its title
    // and why in the author's words, as the model passes it on: no file, id or snapshot hash,
    // and opening it is refused for what it is, not as a wrong id.
    void theAgentHearsOfAnUnreadableChapterByItsTitle()
    {
        FactoryRig rig;
        rig.settings.stored
            = AgentSettings(std::nullopt, kDeepSeekProviderId, QStringLiteral("sk-key"), false);
        const ProjectSession &book = rig.book.book.session();
        LocalProjectRepository &repository = rig.book.book.repository();
        const ProjectWorkspace workspace(book.workspacePath());
        // The text breaks off inside a key, so the chapter's file can be opened but not parsed.
        QVERIFY(writeFileBytes(workspace.absolutePath(ProjectWorkspace::documentPath("c2")),
            "{\"id\": \"c2\", \"title\": \"Глава c2\", \"blocks\": [{\"id\": \"c2-b1\", \"te"));
        // Saves the damage as a version of its own. There are now two to choose from: the latest
        // with the broken c2 and the one before it with c2 whole.
        QVERIFY(resultOf(repository.fixateChanges(book, QStringLiteral("Порча"))));
        const QList<ProjectHistoryEntry> history = resultOf(repository.readHistory(book));
        // The history lists the newest first, so 0 is the version just made and 1 the one before
        // the damage.
        const QString damaged = history.at(0).id();
        const QString first = history.at(1).id();
        const auto arguments = [](const QString &snapshot) {
            return QStringLiteral(R"({"chapterId":"c2","snapshotId":"%1"})").arg(snapshot).toUtf8();
        };
        // The scripted calls take bare pointers, so the texts are kept in variables and not left
        // to temporaries.
        const QByteArray toFirst = arguments(first);
        const QByteArray toDamaged = arguments(damaged);
        const QByteArray damagedSnapshot
            = QStringLiteral(R"({"snapshotId":"%1"})").arg(damaged).toUtf8();
        // The second call compares the broken chapter of today with a good version, and the third
        // reads the broken version itself. The same damage therefore has to be reported once as
        // present and once as belonging to a version.
        rig.provider->script = {ScriptedTurn::call("t1", "open_chapter", R"({"chapterId":"c2"})"),
            ScriptedTurn::call("t2", "diff_chapter_snapshot", toFirst.constData()),
            ScriptedTurn::call("t3", "read_chapter_snapshot", toDamaged.constData()),
            ScriptedTurn::call("t4", "diff_history_snapshot", damagedSnapshot.constData()),
            ScriptedTurn::text(QStringLiteral("Готово."))};

        const WorkspaceAgentChat chat
            = resultOf(WorkspaceAgentControllerFactory(rig.inputs()).create());
        resultOf(chat.controller->send(QStringLiteral("Сравни вторую главу")));
        QTRY_VERIFY(!chat.controller->isRunning());
        QCOMPARE(rig.provider->requests.size(), 5);
        // Again the last tool result of a request; 1 to 4 are the four calls in the order of the
        // script.
        const auto answerTo = [&rig](int request) {
            QString answers;
            for (const AiMessage &message : rig.provider->requests.at(request)) {
                for (const AiContentPart &part : message.parts()) {
                    if (const auto *result = std::get_if<AiToolResultPart>(&part))
                        answers = QString::fromUtf8(json::toCompactText(result->result().json()));
                }
            }
            return answers;
        };
        const QString now = QStringLiteral("Главу «Глава c2» не удалось прочитать: её текст "
                                           "повреждён: запись обрывается или испорчена.");
        // The same reason with "в этой версии" added, so the author can tell damage in the history
        // from damage in the book as it stands.
        const QString then = QStringLiteral("Главу «Глава c2» в этой версии не удалось прочитать: "
                                            "её текст повреждён: запись обрывается или испорчена.");
        const QString opened = answerTo(1);
        // Compared in full: the reason stands alone, with no advice or technical detail after it.
        QCOMPARE(opened, QStringLiteral(R"({"error":"%1"})").arg(now));
        const QString compared = answerTo(2);
        QCOMPARE(compared, QStringLiteral(R"({"error":"%1"})").arg(now));
        const QString read = answerTo(3);
        QCOMPARE(read, QStringLiteral(R"({"error":"%1"})").arg(then));
        const QString listed = answerTo(4);
        // Comparing versions does not fail on a broken chapter: the chapter is listed as
        // unreadable, with the reason in its entry.
        QVERIFY2(listed.contains(QStringLiteral(R"("readable":false,"problem":"%1")").arg(then)),
            qPrintable(listed));
        for (const QString &answer : {opened, compared, read, listed}) {
            QVERIFY2(!answer.contains(QStringLiteral("content/")), qPrintable(answer));
            QVERIFY2(!answer.contains(QStringLiteral("JSON")), qPrintable(answer));
            QVERIFY2(!answer.contains(QStringLiteral("идентификатор")), qPrintable(answer));
            // Seven characters are the usual short form of a git hash. The comparison of versions
            // is let off, as an answer about a snapshot may carry its id as data; the other three
            // may not.
            QVERIFY2(!answer.contains(damaged.left(7)) || answer == listed, qPrintable(answer));
        }
        chat.controller->dispose();
    }

    void aBareCharacterGivesTheFocusLineAndTheSummary()
    {
        BookCharacter anna = plainCharacter("char-anna", "Анна");
        anna = anna.copyWith({ .summary = QStringLiteral("Героиня") });
        Cast cast({ anna }, {});

        const auto card = characterFocusCard(*cast.service, QStringLiteral("char-anna"));
        QVERIFY(card);
        QCOMPARE(card->name, QStringLiteral("Анна"));
        // Fields that were not filled in leave no heading behind: the card is the focus line, the
        // summary and nothing else. The role in brackets is the supporting one of the plain
        // fixture character.
        QCOMPARE(card->card,
            QStringLiteral("Текущий фокус автора — персонаж Анна (%1). ID карточки: char-anna. "
                           "Передавай этот ID инструментам персонажей.\nГероиня\n")
                .arg(characterRoleLabel(CharacterRole::supporting)));
        // An id that is not in the cast gives no card at all, not an empty one.
        QVERIFY(!characterFocusCard(*cast.service, QStringLiteral("char-nobody")));
    }

    void aFullCardListsFiveOfEachAndNamesTheGoneById()
    {
        BookCharacter anna = plainCharacter("char-anna", "Анна");
        QList<CharacterFact> facts;
        // Seven confirmed facts and seven candidates, alternating. A limit counted before the
        // candidates are left out would keep fewer than five confirmed ones, so the mix shows that
        // filtering comes first.
        for (int i = 1; i <= 7; ++i) {
            facts.append(fact(QStringLiteral("c%1").arg(i), FactCertainty::confirmed));
            facts.append(fact(QStringLiteral("x%1").arg(i), FactCertainty::candidate));
        }
        anna = anna.copyWith({ .summary = QStringLiteral("Героиня"),
            .goal = QStringLiteral("Любовь"),
            .secrets = QStringLiteral("Письма"),
            .voice = CharacterVoice(true, false, false, false, true, { "ирония" }),
            .facts = facts,
            .arc = QList { CharacterArcPointEntry(
                "arc-1", "char-anna", "c2", "Встреча", "На балу", fixtureTime()) } });
        // The second relationship's other side is no longer in the cast.
        Cast cast({ anna, plainCharacter("char-boris", "Борис") },
            { relationship("rel-1", "char-boris", "char-anna"),
                relationship("rel-2", "char-anna", "char-gone") },
            { { "c1", chapter("c1", { "Анна пришла." }) } });

        const QString card = characterFocusCard(*cast.service, QStringLiteral("char-anna"))->card;
        const QStringList lines = card.split(QLatin1Char('\n'));
        // The voice line names just the two traits switched on, followed by the free word; the
        // three left off are not mentioned.
        QCOMPARE(lines.mid(2, 3),
            (QStringList { "Цель: Любовь", "Секреты: Письма",
                "Голос: короткие фразы, редко обращается по имени, ирония" }));
        // The heading of the next section directly after "Факт c5" shows that c6 and c7 were cut
        // off.
        QVERIFY(card.contains(QStringLiteral(
            "Подтверждённые факты:\n- Факт c1\n- Факт c2\n- Факт c3\n- Факт c4\n- Факт c5\nАрка:")));
        QVERIFY(!card.contains(QStringLiteral("Факт x1")));
        QVERIFY(card.contains(QStringLiteral("Арка:\n- c2: Встреча — На балу\n")));
        // The first relationship runs from Борис to Анна and the second away from Анна, yet both
        // are listed by the other side. For char-gone there is no name to look up, so its id
        // stands in.
        QVERIFY2(card.contains(QStringLiteral("Связи:\n- Борис: love, deteriorating — Связь\n"
                                              "- char-gone: love, deteriorating — Связь\n")),
            qPrintable(card));
        // The mentions close the card, and no line break follows the last of them.
        QVERIFY2(card.endsWith(QStringLiteral("Последние доступные упоминания:\n- c1: Анна пришла.")),
            qPrintable(card));
    }
};

MORVANE_TEST(TestWorkspaceAgentControllerFactory)
#include "tst_workspace_agent_controller_factory.moc"
