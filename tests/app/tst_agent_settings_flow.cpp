// The agent settings from the menu: the command works on the launcher and in the book, the sheet
// shows what is stored, and only Save stores what the author chose.
#include "app/morvane_app.h"
#include "core/base/morvane_exception.h"
#include "core/ui/morvane_overlay_layer.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/agent_settings/presentation/agent_settings_sheet.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;

namespace {

// Keeps the settings in plain fields that a test reads and sets directly. Its futures are finished
// when returned, except the notice of an unconfirmed key when heldNotice is set.
class StoredInMemory : public AgentSettingsRepository
{
public:
    AgentSettings stored;
    // The settings exactly as each save passed them, before a kept key is merged in, so this list
    // can differ from stored.
    QList<AgentSettings> saves;
    // Points to a flag outside the repository, so a test can still read it after the app has
    // destroyed the repository. May be null.
    bool *closed = nullptr;

    QFuture<AgentSettings> load() override { return QtFuture::makeReadyFuture(stored); }
    QFuture<AgentSettings> loadWithoutKey() override
    {
        return QtFuture::makeReadyFuture(stored.withApiToken(QString()));
    }
    QFuture<void> save(
        const AgentSettings &settings, AgentKeySave key = AgentKeySave::write) override
    {
        saves.append(settings);
        // With keep, the key in the incoming settings is ignored: if stored holds "auth-1" and the
        // new settings carry an empty key, stored takes the other new values and still holds
        // "auth-1".
        stored = key == AgentKeySave::keep ? settings.withApiToken(stored.apiToken()) : settings;
        // Emitted after stored is updated, so a listener that loads at once gets the new settings.
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &) override
    {
        return QtFuture::makeReadyFuture(QList<AgentModelOption>());
    }
    AgentKeyPlace keyPlace() const override { return AgentKeyPlace::userDatabase; }
    std::optional<UnconfirmedAgentKey> unconfirmed;
    // The keyring keeps the notice waiting (it asks to be unlocked) until the test answers.
    std::shared_ptr<QPromise<std::optional<UnconfirmedAgentKey>>> heldNotice;
    // Counts the calls that say the notice was told, which is separate from handing the notice
    // out.
    int told = 0;
    QFuture<std::optional<UnconfirmedAgentKey>> unconfirmedKeyOfLastRun() override
    {
        if (heldNotice) {
            heldNotice->start();
            return heldNotice->future();
        }
        // The exchange empties the field, so the notice is handed out once and a second call gets
        // nothing.
        return QtFuture::makeReadyFuture(std::exchange(unconfirmed, std::nullopt));
    }
    void unconfirmedKeyTold() override { ++told; }
    // Finishes the future that unconfirmedKeyOfLastRun() gave out, so heldNotice must be set and
    // the app must already have asked.
    void answerHeldNotice()
    {
        heldNotice->addResult(std::exchange(unconfirmed, std::nullopt));
        heldNotice->finish();
    }
    void close() override
    {
        if (closed)
            *closed = true;
    }
};

// One running app with its window and stores. The app is declared last and so destroyed first,
// while the window, the stores and the closed flag it refers to still exist.
struct App
{
    QMainWindow window;
    MemoryRecentProjectsRepository recent;
    MemoryCurrentProjectStore current;
    // Borrowed from the app, which owns the repository: null when making it failed, and not to be
    // used once the app is reset.
    StoredInMemory *settings = nullptr;
    int made = 0;
    bool closed = false;
    std::unique_ptr<MorvaneApp> app;

    // `withSettings` false: making the settings fails.
    App(const QString &location, bool withSettings = true,
        std::optional<UnconfirmedAgentKey> unconfirmed = std::nullopt, bool noticeWaits = false)
    {
        window.resize(1200, 900);
        MorvaneAppInputs inputs;
        inputs.recentProjects = &recent;
        inputs.currentProjectStore = &current;
        inputs.initialLocation = location;
        // Captures this, so an App must stay where it was built. The other values are captured by
        // copy, as the constructor's parameters are gone if the function runs later.
        inputs.agentSettings = [this, withSettings, unconfirmed,
                                   noticeWaits]() -> std::unique_ptr<AgentSettingsRepository> {
            // Counted before the possible throw, so a failed attempt counts too.
            ++made;
            if (!withSettings)
                throw MorvaneException(QStringLiteral("База настроек занята."));
            auto repository = std::make_unique<StoredInMemory>();
            repository->closed = &closed;
            repository->unconfirmed = unconfirmed;
            if (noticeWaits)
                repository->heldNotice
                    = std::make_shared<QPromise<std::optional<UnconfirmedAgentKey>>>();
            // The plain pointer is taken before ownership passes to the caller, as it is the
            // test's only way to reach the repository.
            settings = repository.get();
            return repository;
        };
        app = std::make_unique<MorvaneApp>(window, std::move(inputs));
        window.show();
    }

    // Reads the toasts present in the window at the moment of the call, so tests poll it until the
    // expected text appears.
    QStringList toasts() const
    {
        QStringList texts;
        for (auto *toast : window.findChildren<QLabel *>(QStringLiteral("morvane-toast")))
            texts.append(toast->text());
        return texts;
    }
};

} // namespace

class TestAgentSettingsFlow : public QObject
{
    Q_OBJECT

private slots:
    void theCommandWorksOnBothScreens_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("launcher") << kLauncherRoute;
        QTest::newRow("workspace") << kWorkspaceRoute;
    }
    void theCommandWorksOnBothScreens()
    {
        QFETCH(QString, location);
        App app(location);
        // The settings are made while the app is being built, before any command asks for them.
        QCOMPARE(app.made, 1);
        QVERIFY(app.app->commands().isBound(AppCommand::openAgentSettings));
        // Stored only after the app is up, so the sheet shows these values only if they are read
        // when it opens.
        app.settings->stored = AgentSettings(std::nullopt, kGigaChatProviderId,
            QStringLiteral("auth-1"), true);

        QFuture<void> done = app.app->commands().openAgentSettings();
        // Looked up without waiting: the future from load() is already finished, so the sheet is
        // there when the command returns. The command's own future finishes only after the sheet
        // is saved or cancelled.
        auto *sheet = app.window.findChild<AgentSettingsSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->providerId(), kGigaChatProviderId);
        QCOMPARE(sheet->findChild<QLineEdit *>(QStringLiteral("agent-key-field"))->text(),
            QStringLiteral("auth-1"));
        QSignalSpy changed(app.settings, &AgentSettingsRepository::changed);
        // The spaces around the key are deliberate: the save below must hold "auth-2" without
        // them.
        sheet->findChild<QLineEdit *>(QStringLiteral("agent-key-field"))
            ->setText(QStringLiteral(" auth-2 "));
        app.window.findChild<QPushButton *>(QStringLiteral("save-agent-settings-button"))->click();
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(app.settings->saves,
            QList { AgentSettings(std::nullopt, kGigaChatProviderId, QStringLiteral("auth-2"),
                true) });
        QCOMPARE(changed.size(), 1);

        // Cancel stores nothing.
        QTRY_VERIFY(!app.window.findChild<AgentSettingsSheet *>());
        // The first sheet has to be gone by now, or the search below could find it in place of the
        // new one.
        done = app.app->commands().openAgentSettings();
        QTRY_VERIFY(app.window.findChild<AgentSettingsSheet *>());
        QTest::keyClick(app.window.findChild<AgentSettingsSheet *>(), Qt::Key_Escape);
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(app.settings->saves.size(), 1);

        // Destroying the app must close the repository. From here only the closed flag may be
        // read, since the settings pointer no longer points to a live object.
        app.app.reset();
        QVERIFY(app.closed);
    }

    void settingsThatCannotBeMadeAreTold()
    {
        App app(kLauncherRoute, false);
        // The command stays bound although the settings could not be made, so choosing it gives
        // the author a reason.
        QVERIFY(app.app->commands().isBound(AppCommand::openAgentSettings));
        app.app->commands().openAgentSettings();
        QVERIFY(!app.window.findChild<AgentSettingsSheet *>());
        // The toast joins a fixed first sentence with the message of the exception thrown by the
        // factory.
        QTRY_COMPARE(app.toasts(),
            QStringList { QStringLiteral("Настройки агента недоступны. База настроек занята.") });
    }

    // A key that the last run saved and the secret service never took is told of at the start,
    // on the first screen whichever it is; a start after a run whose keys all reached their place
    // says nothing of them.
    void aKeyTheLastRunLostIsToldOfAtTheStart_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("keyringHoldsAKey");
        QTest::addColumn<QString>("said");
        // The two rows differ in the screen and in whether the keyring holds another key; the
        // second decides the advice, to enter the key again or to check the one that is there.
        QTest::newRow("none kept, the launcher")
            << kLauncherRoute << false
            << "Ключ агента, сохранённый 5.03.2025 9:07, не попал в системное хранилище паролей: "
               "программа закрылась раньше, чем хранилище ответило. Укажите ключ снова в "
               "настройках агента.";
        QTest::newRow("another kept, the book")
            << kWorkspaceRoute << true
            << "Ключ агента, сохранённый 5.03.2025 9:07, системное хранилище паролей не "
               "подтвердило до закрытия программы: в нём может остаться прежний ключ. Проверьте "
               "ключ в настройках агента.";
    }
    void aKeyTheLastRunLostIsToldOfAtTheStart()
    {
        QFETCH(QString, location);
        QFETCH(bool, keyringHoldsAKey);
        QFETCH(QString, said);
        // Built in local time and handed over as UTC, so the text must convert it back: 9:07 is
        // expected in whatever time zone the test runs.
        const QDateTime savedAt(QDate(2025, 3, 5), QTime(9, 7));
        App app(location, true, UnconfirmedAgentKey { savedAt.toUTC(), keyringHoldsAKey });
        QTRY_COMPARE(app.toasts(), QStringList { said });
        QCOMPARE(app.settings->told, 1);

        // A second app with no unconfirmed key. One pass of the event loop lets work queued at its
        // start run before the absence of a toast is checked.
        App quiet(location);
        QCoreApplication::processEvents();
        QVERIFY(quiet.toasts().isEmpty());
        QCOMPARE(quiet.settings->told, 0);
    }

    // The notice may wait behind the keyring's unlock prompt: the key is said to be told of only
    // once the notice is on screen, so that a run that ends first leaves it to the next one.
    void aLostKeyIsToldOfOnlyOnceTheNoticeIsShown()
    {
        App app(kLauncherRoute, true,
            UnconfirmedAgentKey { QDateTime(QDate(2025, 3, 5), QTime(9, 7)).toUTC(), false }, true);
        // The app has asked for the notice by now and its future is still open, so neither a toast
        // nor a told call may have happened.
        QCoreApplication::processEvents();
        QVERIFY(app.toasts().isEmpty());
        QCOMPARE(app.settings->told, 0);
        app.settings->answerHeldNotice();
        QTRY_COMPARE(app.toasts().size(), 1);
        QVERIFY(app.toasts().constFirst().startsWith(QStringLiteral("Ключ агента, сохранённый")));
        // Exactly one call, made after the answer put the toast on screen; the zero above shows
        // that asking alone does not count as telling.
        QCOMPARE(app.settings->told, 1);
    }
};

MORVANE_TEST(TestAgentSettingsFlow)
#include "tst_agent_settings_flow.moc"
