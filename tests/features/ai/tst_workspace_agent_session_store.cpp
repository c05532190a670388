/*
 * Drives agent chats over a sessions file in a temporary folder and checks what reaches the disk
 * and what a later opening makes of it. OpenedChat builds a store and a controller and waits for
 * the restore, talk runs one exchange, and loadFrom reads the file through a store of its own.
 * Saving may still be going on when a run has ended, so the tests poll the file before they close
 * a chat or compare bytes.
 */
#include "agent_test_doubles.h"

#include "features/ai/infrastructure/agent_sessions_file.h"
#include "features/ai/infrastructure/workspace_agent_session_store_io.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"
#include "support/future_wait.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

const char *kFile = "content/agent_sessions.json";

// A chat over the sessions file of `folder`, as the workspace makes it when a book opens.
struct OpenedChat
{
    ChatRig rig;
    std::shared_ptr<WorkspaceAgentSessionStore> store;
    std::unique_ptr<AgentChatController> chat;
    std::unique_ptr<QSignalSpy> notices;

    // The folder path must not be empty: the factory then gives a null store, which the body would
    // dereference. The spy is attached before restoreSessions, because a damaged file is reported
    // while it is being read and a later spy would miss the signal.
    explicit OpenedChat(const QString &folder)
        : store(createWorkspaceAgentSessionStore(folder))
    {
        notices = std::make_unique<QSignalSpy>(&store->fileStore(), &ProjectFileStore::setAside);
        AgentChatDependencies deps {
            std::make_shared<AgenticAiRuntime>(QList<std::shared_ptr<AgenticProviderAdapter>> { rig.provider }),
            fakeModel(),
            [](const BookContextRequest &) {
                return QtFuture::makeReadyFuture(BookContextPlan(AiMessage::text(AiRole::system, "S"), QString()));
            },
            {}, MorvaneToolRegistry(), {}, {}, {}, store, {} };
        chat = std::make_unique<AgentChatController>(std::move(deps));
        QFuture<void> restored = chat->restoreSessions();
        if (!morvane::test::waitUntil([&] { return restored.isFinished(); }))
            qFatal("the sessions were not restored");
    }

    // True means the run ended within the wait, not that the session has been saved; callers poll
    // loadFrom for that.
    bool talk(const QString &text)
    {
        chat->send(text);
        return morvane::test::waitUntil([&] { return !chat->isRunning(); });
    }
};

// Reads through a new store, so the answer comes from what was saved and not from a chat's memory.
// QVERIFY returns without a value and cannot be used in this function, hence qFatal.
AgentSessionStoreState loadFrom(const QString &folder)
{
    auto store = createWorkspaceAgentSessionStore(folder);
    QFuture<AgentSessionStoreState> loaded = store->load();
    if (!morvane::test::waitUntil([&] { return loaded.isFinished(); }))
        qFatal("the sessions file was not read");
    return loaded.result();
}

} // namespace

class TestWorkspaceAgentSessionStore : public QObject
{
    Q_OBJECT

private slots:
    void noFolderNoStore() { QVERIFY(!createWorkspaceAgentSessionStore(QString())); }

    // A conversation comes back when the book is opened again, in a fresh session beside it.
    void sessionsSurviveReopening()
    {
        QTemporaryDir folder;
        {
            OpenedChat first(folder.path());
            QVERIFY(first.talk("Помоги с прологом"));
            QTRY_VERIFY(loadFrom(folder.path()).sessions.size() == 1);
        }
        const AgentSessionStoreState stored = loadFrom(folder.path());
        QCOMPARE(stored.sessions.at(0).title(), QStringLiteral("Помоги с прологом"));
        QCOMPARE(stored.sessions.at(0).messages().size(), 2);
        QCOMPARE(stored.sessions.at(0).history().size(), 2);
        // Decoding the file and encoding it again must give the same bytes, so a load followed by
        // a save changes nothing.
        QCOMPARE(readFileBytes(folder.filePath(kFile)), agent_sessions_file::encode(stored));

        OpenedChat second(folder.path());
        // The restored session and the fresh one make two; the fresh one is current, so no
        // messages show.
        QTRY_COMPARE(second.chat->sessions().size(), 2);
        QVERIFY(second.chat->messages().isEmpty());
        QVERIFY(second.chat->hasSessionChoices());
    }

    // A damaged file is kept aside, the author is told once, and neither a new message nor two
    // more openings write over it; a second damage gets a backup of its own.
    void aDamagedFileSurvivesRestartsAndNewMessages()
    {
        QTemporaryDir folder;
        // Cut off in the middle of a key, as a half-written file would be.
        const QByteArray damaged = "{\"schemaVersion\": 1, \"sessions\": [{\"id\": \"session-1\", \"tit";
        QVERIFY(writeFileBytes(folder.filePath(kFile), damaged));
        {
            OpenedChat first(folder.path());
            QCOMPARE(first.notices->size(), 1);
            QCOMPARE(first.notices->at(0).at(0).toString(),
                QStringLiteral("Не удалось прочитать «content/agent_sessions.json»: файл отложен как "
                               "«content/agent_sessions.json.bak», начат новый."));
            QVERIFY(first.chat->messages().isEmpty());
            QVERIFY(first.talk("Новое сообщение"));
            QTRY_COMPARE(loadFrom(folder.path()).sessions.size(), 1);
        }
        {
            OpenedChat second(folder.path());
            QCOMPARE(second.notices->size(), 0);
            QTRY_COMPARE(second.chat->sessions().size(), 2);
        }
        QCOMPARE(readFileBytes(folder.filePath(QString(kFile) + ".bak")), damaged);

        // A write still queued by the second chat could land on top of the bytes put here by hand,
        // so the queue has to run dry first.
        QFuture<void> settled = ProjectWriteQueue::of(folder.path()).whenIdle();
        QTRY_VERIFY(settled.isFinished());
        // Valid JSON this time, but an array instead of an object, so the wrong shape alone counts
        // as damage. The name .bak is taken by then, which sends this backup to .1.bak.
        QVERIFY(writeFileBytes(folder.filePath(kFile), "[]"));
        OpenedChat third(folder.path());
        QCOMPARE(third.notices->size(), 1);
        QCOMPARE(readFileBytes(folder.filePath(QString(kFile) + ".1.bak")), QByteArray("[]"));
        QCOMPARE(readFileBytes(folder.filePath(QString(kFile) + ".bak")), damaged);
    }
};

MORVANE_TEST(TestWorkspaceAgentSessionStore)
#include "tst_workspace_agent_session_store.moc"
