/*
 * Drives the agent settings sheet through its widgets, found by object name, and compares the
 * texts, enabled states and saved values an author would meet. Two setups are used. A sheet built
 * directly over a repository double lets a test answer, fail or delay a model check by hand. A
 * shown window over the real stored repository, with an in-memory key vault, lets a test hold or
 * cancel keyring access, and there the sheet is opened by showAgentSettings and closed by saving.
 * In both, a test sets the double's state first, acts on the sheet, and then lets the held answer
 * through to see what the sheet makes of it.
 */
#include "agent_settings_test_doubles.h"
#include "core/base/morvane_exception.h"
#include "features/agent_settings/infrastructure/sqlite_agent_settings_store.h"
#include "features/agent_settings/infrastructure/stored_agent_settings_repository.h"
#include "features/agent_settings/presentation/agent_settings_sheet.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvane;

namespace {

// Model lists the test answers by hand, one promise per request.
class HeldModels : public AgentSettingsRepository
{
public:
    // Grows in step with answers, since listModels appends to both: asked.last() holds the
    // settings of the request that answers.last() will settle.
    QList<AgentSettings> asked;
    // QPromise can be moved but not copied, hence the shared pointers. Keeping each promise here
    // also keeps its future pending, because a promise destroyed unfinished cancels its future.
    QList<std::shared_ptr<QPromise<QList<AgentModelOption>>>> answers;
    // A test that changes this must emit keyPlaceChanged() itself; the assignment alone tells the
    // sheet nothing.
    AgentKeyPlace place = AgentKeyPlace::systemKeyring;

    // Loading and saving finish at once with nothing kept, since tests with this double pass the
    // settings straight to the sheet's constructor and hold back model lists alone.
    QFuture<AgentSettings> load() override { return QtFuture::makeReadyFuture(AgentSettings()); }
    QFuture<AgentSettings> loadWithoutKey() override { return load(); }
    QFuture<void> save(const AgentSettings &, AgentKeySave) override
    {
        return QtFuture::makeReadyFuture();
    }
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &settings) override
    {
        asked.append(settings);
        auto promise = std::make_shared<QPromise<QList<AgentModelOption>>>();
        // Started but not finished, so the caller gets a running future and the sheet stays in its
        // checking state until answer() or fail() is called.
        promise->start();
        answers.append(promise);
        return promise->future();
    }
    AgentKeyPlace keyPlace() const override { return place; }
    void close() override { }

    // Settles the newest request, so at least one must have been made. The result goes in before
    // finish(), as a finished promise takes no more results.
    void answer(const QList<AgentModelOption> &models)
    {
        answers.last()->addResult(models);
        answers.last()->finish();
    }
    // Ends the newest request with an exception carrying the message; the refusal row of
    // aCheckAnswersInTheSheet expects that text in the sheet word for word.
    void fail(const QString &message)
    {
        answers.last()->setException(std::make_exception_ptr(MorvaneException(message)));
        answers.last()->finish();
    }
};

// Has a key that is not blank, so a sheet built from it asks for the models already in its
// constructor. Tests rely on that first request being there to answer.
const AgentSettings kStoredDeepSeek(QStringLiteral("deepseek-old"), kDeepSeekProviderId,
    QStringLiteral("sk-stored"), false);

// Joins each entry's data and text as "deepseek-v4-pro=DeepSeek V4 Pro", in picker order, so one
// comparison covers ids, labels and order together.
QStringList modelEntries(const AgentSettingsSheet &sheet)
{
    const auto *picker = sheet.findChild<QComboBox *>(QStringLiteral("agent-model-picker"));
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries.append(picker->itemData(i).toString() + QLatin1Char('=') + picker->itemText(i));
    return entries;
}

QPushButton *checkButton(const AgentSettingsSheet &sheet)
{
    return sheet.findChild<QPushButton *>(QStringLiteral("agent-check-models-button"));
}

QLabel *messageLabel(const AgentSettingsSheet &sheet)
{
    return sheet.findChild<QLabel *>(QStringLiteral("agent-connection-message"));
}

// A window with the settings over a user database and a keyring the test can hold locked.
struct SettingsWindow
{
    // The window has to be shown, because isVisible() is true only when every ancestor is visible
    // too. Tests that build a sheet without showing it use isVisibleTo(&sheet) instead.
    SettingsWindow()
    {
        window.resize(900, 700);
        window.show();
    }

    QList<AgentSettingsSheet *> sheets() const
    {
        return window.findChildren<AgentSettingsSheet *>();
    }
    QPushButton *saveButton() const
    {
        return window.findChild<QPushButton *>(QStringLiteral("save-agent-settings-button"));
    }
    // Searched from the window and not from a sheet, since the notice after saving is read once
    // the sheet has gone.
    QStringList toasts() const
    {
        QStringList texts;
        for (auto *toast : window.findChildren<QLabel *>(QStringLiteral("morvane-toast")))
            texts.append(toast->text());
        return texts;
    }

    // The order of these members matters. The repository's initialiser uses dir and vault, so both
    // come before it. Destruction runs backwards: the window and any sheet still in it go first,
    // then the repository they use, and the directory with the database last.
    QTemporaryDir dir;
    // Owned by the repository through the unique_ptr below. This plain pointer is kept so that
    // tests can steer the vault; it must not be deleted here and is valid only while the
    // repository lives.
    test::MemoryKeyVault *vault = new test::MemoryKeyVault(true);
    StoredAgentSettingsRepository repository { std::make_unique<SqliteAgentSettingsStore>(
                                                   dir.filePath(QStringLiteral("morvane.sqlite"))),
        std::unique_ptr<AgentKeyVault>(vault), std::make_unique<test::NoModels>() };
    QWidget window;
};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with its rows by name, so a test and
// its _data function have to be renamed together.
class TestAgentSettingsSheet : public QObject
{
    Q_OBJECT

private slots:
    void opensWithTheStoredSettingsAndChecksAStoredKey()
    {
        HeldModels repository;
        AgentSettingsSheet sheet(kStoredDeepSeek, repository);
        // Compared without waiting: the check starts inside the constructor, with exactly the
        // settings that were passed in.
        QCOMPARE(repository.asked, QList { kStoredDeepSeek });
        QVERIFY(sheet.isLoading());
        QCOMPARE(checkButton(sheet)->text(), QStringLiteral("Проверяем"));
        QVERIFY(!checkButton(sheet)->isEnabled());
        // The stored model is not on the default list, and stays offered.
        QCOMPARE(modelEntries(sheet),
            (QStringList { "__automatic__=Автоматически (рекомендуется)",
                "deepseek-v4-pro=DeepSeek V4 Pro", "deepseek-v4-flash=DeepSeek V4 Flash",
                "deepseek-old=deepseek-old" }));
        QCOMPARE(sheet.findChild<QComboBox *>(QStringLiteral("agent-model-picker"))->currentText(),
            QStringLiteral("deepseek-old"));
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("agent-key-label"))->text(),
            QStringLiteral("API-токен"));
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("agent-key-place"))->text(),
            QStringLiteral("Ключ хранится в системном хранилище паролей."));

        repository.answer({ { "deepseek-v4-pro", "DeepSeek V4 Pro" }, { "x-1", "x-1" } });
        // The answer may reach the sheet through the event loop, so this waits; the comparisons
        // after it depend on the check having ended.
        QTRY_VERIFY(!sheet.isLoading());
        QVERIFY(checkButton(sheet)->isEnabled());
        QCOMPARE(checkButton(sheet)->text(), QStringLiteral("Проверить и обновить модели"));
        QVERIFY(sheet.connectionOk());
        // Counts the two models in the answer. The automatic entry and the stored model, which the
        // picker still offers at its end, are not included.
        QCOMPARE(messageLabel(sheet)->text(),
            QStringLiteral("Подключение работает. Доступно моделей: 2."));
        QCOMPARE(modelEntries(sheet).last(), QStringLiteral("deepseek-old=deepseek-old"));
        // Untouched, the stored choice is saved as it was.
        QCOMPARE(sheet.result(), kStoredDeepSeek);
    }

    // A key the secret service has not taken yet is said to be not kept, until the service
    // answers while the sheet is open.
    void aKeyNotKeptYetIsSaidSoUntilItIs()
    {
        HeldModels repository;
        repository.place = AgentKeyPlace::pending;
        AgentSettingsSheet sheet(kStoredDeepSeek, repository);
        auto *place = sheet.findChild<QLabel *>(QStringLiteral("agent-key-place"));
        QVERIFY(place->text().startsWith(QStringLiteral("Ключ ещё не сохранён")));
        QVERIFY(!place->text().contains(QStringLiteral("хранится")));
        // The signal carries no value, so the new place must be set before it is emitted for the
        // sheet to find it when it asks again.
        repository.place = AgentKeyPlace::systemKeyring;
        emit repository.keyPlaceChanged();
        // Reads the same label object with no wait, so the text has to change in place and during
        // the signal itself.
        QCOMPARE(place->text(), QStringLiteral("Ключ хранится в системном хранилище паролей."));
    }

    // A locked keyring whose unlock prompt stays open keeps the key from the settings: the sheet
    // opens at once all the same, says that the key is being read and offers nothing to save;
    // clicks made meanwhile, or while it is open, open no second sheet. Once the keyring gives
    // the key, the one sheet shows the settings.
    void theSheetOpensAtOnceWhileTheKeyringWaits_data()
    {
        QTest::addColumn<bool>("secondClickWhileReading");
        QTest::newRow("clicked again while the key is read") << true;
        QTest::newRow("clicked again once the sheet shows the settings") << false;
    }
    // The future of the first call stays unfinished while its sheet is open and finishes after the
    // save closes it. A call made while a sheet is open returns a finished future, which is how
    // the test tells that it opened nothing.
    void theSheetOpensAtOnceWhileTheKeyringWaits()
    {
        QFETCH(bool, secondClickWhileReading);
        SettingsWindow w;
        w.vault->m_key = QStringLiteral("sk-из-хранилища");
        // Keeps the read of the key unanswered until answerHeldReads(), standing in for an unlock
        // prompt left open.
        w.vault->m_holdsReads = true;
        const QFuture<void> first = showAgentSettings(&w.window, w.repository);
        QCOMPARE(w.sheets().size(), 1);
        AgentSettingsSheet *sheet = w.sheets().constFirst();
        QTRY_VERIFY(sheet->findChild<QWidget *>(QStringLiteral("agent-key-reading"))->isVisible());
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("agent-key-reading-text"))->text(),
            QStringLiteral("Читаем ключ из системного хранилища паролей…"));
        QVERIFY(!sheet->findChild<QLineEdit *>(QStringLiteral("agent-key-field"))->isVisible());
        QVERIFY(!w.saveButton()->isEnabled());
        // click() on a disabled button does nothing, so the sheet must still be open and its
        // future unfinished afterwards.
        w.saveButton()->click();
        QVERIFY(!first.isFinished());

        if (secondClickWhileReading) {
            const QFuture<void> second = showAgentSettings(&w.window, w.repository);
            QVERIFY(second.isFinished());
        }
        w.vault->answerHeldReads();
        QTRY_VERIFY(w.saveButton()->isEnabled());
        if (!secondClickWhileReading) {
            const QFuture<void> second = showAgentSettings(&w.window, w.repository);
            QVERIFY(second.isFinished());
        }
        // Gives a second sheet that might open late the chance to appear before the sheets are
        // compared.
        QCoreApplication::processEvents();
        // Compares pointers and not just the count, so closing the first sheet and opening another
        // in its place would fail too.
        QCOMPARE(w.sheets(), QList { sheet });
        QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("agent-key-reading"))->isVisible());
        QCOMPARE(sheet->findChild<QLineEdit *>(QStringLiteral("agent-key-field"))->text(),
            QStringLiteral("sk-из-хранилища"));
        // Where the key was found is said as soon as it is.
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("agent-key-place"))->text(),
            QStringLiteral("Ключ хранится в системном хранилище паролей."));
        QVERIFY(w.saveButton()->isEnabled());
        w.saveButton()->click();
        QTRY_VERIFY(first.isFinished());
        QTRY_VERIFY(w.sheets().isEmpty());
        // Closed, the sheet opens again.
        showAgentSettings(&w.window, w.repository);
        QCOMPARE(w.sheets().size(), 1);
    }

    // Settings that cannot be read are said so in the sheet, which offers nothing to save.
    void aFailedReadIsSaidInTheSheet()
    {
        SettingsWindow w;
        // Closed before the sheet is opened, so the read of the settings fails while the sheet
        // itself must still appear.
        w.repository.close();
        showAgentSettings(&w.window, w.repository);
        QCOMPARE(w.sheets().size(), 1);
        const QString said = w.sheets()
                                 .constFirst()
                                 ->findChild<QLabel *>(QStringLiteral("agent-key-reading-text"))
                                 ->text();
        // Pins only the opening words, as the reason after them comes from the failure; the full
        // text is printed if the comparison fails.
        QVERIFY2(said.startsWith(QStringLiteral("Не удалось прочитать настройки агента: ")),
            qPrintable(said));
        QVERIFY(!w.saveButton()->isEnabled());
    }

    // Nobody has checked a key that waits for the keyring (it may be made up, with no network):
    // the author reads that it is in use until the program ends and waits for the keyring, never
    // that it works.
    void aKeyThatWaitsForTheKeyringIsNotSaidToWork_data()
    {
        QTest::addColumn<bool>("onReopening");
        QTest::addColumn<QString>("said");
        QTest::newRow("the notice after saving")
            << false
            << "Ключ будет использоваться до закрытия программы, а сохранится, когда ответит "
               "системное хранилище паролей. Закроете программу раньше — ключ придётся указать "
               "снова.";
        QTest::newRow("the sheet opened again")
            << true
            << "Ключ ещё не сохранён: системное хранилище паролей не ответило. Пока программа "
               "открыта, ключ используется; если закрыть её раньше ответа хранилища, ключ "
               "придётся указать снова.";
    }
    void aKeyThatWaitsForTheKeyringIsNotSaidToWork()
    {
        QFETCH(bool, onReopening);
        QFETCH(QString, said);
        SettingsWindow w;
        // Leaves the write of the key unanswered. The sheet must still close on saving, with the
        // repository reporting the key as pending, so saving does not wait for the keyring.
        w.vault->m_holdsWrites = true;
        showAgentSettings(&w.window, w.repository);
        QTRY_COMPARE(w.sheets().size(), 1);
        w.sheets()
            .constFirst()
            ->findChild<QLineEdit *>(QStringLiteral("agent-key-field"))
            ->setText(QStringLiteral("sk-придуманный"));
        w.saveButton()->click();
        QTRY_VERIFY(w.sheets().isEmpty());
        QCOMPARE(w.repository.keyPlace(), AgentKeyPlace::pending);
        QString shown;
        // The same pending key is described in two places with different wording: the key place
        // label of a reopened sheet, and the toast left in the window by the save.
        if (onReopening) {
            showAgentSettings(&w.window, w.repository);
            QCOMPARE(w.sheets().size(), 1);
            shown = w.sheets()
                        .constFirst()
                        ->findChild<QLabel *>(QStringLiteral("agent-key-place"))
                        ->text();
        } else {
            QTRY_COMPARE(w.toasts().size(), 1);
            shown = w.toasts().constFirst();
        }
        QCOMPARE(shown, said);
        // Already follows from the exact comparison above, but keeps the rule in force if the
        // expected wording is edited later.
        QVERIFY(!shown.contains(QStringLiteral("работает")));
    }

    // A key the keyring keeps and did not give (its prompt cancelled) is said to be unread, its
    // field left empty with no key said; a save then leaves the kept key alone unless the author
    // types another or changes the provider. A key that was read goes only when the author clears
    // the field.
    void whatASaveDoesWithTheKey_data()
    {
        QTest::addColumn<bool>("unread");
        // A null string means the field is not touched, an empty one that the author cleared it.
        // The two compare equal as QString, so the test tells them apart with isNull().
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("otherProvider");
        QTest::addColumn<QString>("keptAfter");
        // Counts vault writes made by the sheet's save alone. Zero shows that the kept key was
        // left alone, and not merely written again with the same value.
        QTest::addColumn<int>("writes");
        QTest::newRow("unread, untouched") << true << QString() << false << "sk-kept" << 0;
        QTest::newRow("unread, another key typed") << true << "sk-new" << false << "sk-new" << 1;
        // With nothing typed, the old provider's key must not pass to the new one, so the save
        // makes one write that leaves the vault empty.
        QTest::newRow("unread, another provider") << true << QString() << true << "" << 1;
        QTest::newRow("read, untouched") << false << QString() << false << "sk-kept" << 0;
        // The literal "" becomes an empty but not null string, so setText() runs and the cleared
        // field counts as a change, giving one write.
        QTest::newRow("read, cleared by the author") << false << "" << false << "" << 1;
    }
    void whatASaveDoesWithTheKey()
    {
        QFETCH(bool, unread);
        QFETCH(QString, typed);
        QFETCH(bool, otherProvider);
        QFETCH(QString, keptAfter);
        QFETCH(int, writes);
        SettingsWindow w;
        QVERIFY(test::settle(w.repository.save(kStoredDeepSeek.withApiToken("sk-kept"))));
        // Saving the starting key went through the same vault, so the count is reset to leave the
        // sheet's own writes.
        w.vault->m_writes = 0;
        w.vault->m_cancelsPrompt = unread;
        showAgentSettings(&w.window, w.repository);
        // Save becomes available when reading the key has ended, whether the key was given or
        // refused, so the state of the sheet can be inspected from here on.
        QTRY_VERIFY(w.saveButton()->isEnabled());
        AgentSettingsSheet *sheet = w.sheets().constFirst();
        auto *key = sheet->findChild<QLineEdit *>(QStringLiteral("agent-key-field"));
        auto *notice = sheet->findChild<QWidget *>(QStringLiteral("agent-key-unread"));
        QCOMPARE(sheet->keyUnread(), unread);
        QCOMPARE(notice->isVisible(), unread);
        QCOMPARE(key->text(), unread ? QString() : QStringLiteral("sk-kept"));
        if (unread) {
            QCOMPARE(key->placeholderText(), QStringLiteral("Ключ сохранён, но не прочитан"));
            QVERIFY(sheet->findChild<QLabel *>(QStringLiteral("agent-key-unread-text"))
                        ->text()
                        .startsWith(QStringLiteral("Ключ не прочитан: ")));
            // Nothing to check, and nothing said to work.
            QVERIFY(!sheet->isLoading());
        }

        // The provider comes before the typed key because switching it empties the key field; in
        // the other order a row using both would lose its key.
        if (otherProvider)
            sheet->setProvider(kGigaChatProviderId);
        if (!typed.isNull())
            key->setText(typed);
        w.saveButton()->click();
        QTRY_VERIFY(w.sheets().isEmpty());
        // The sheet can be gone before the vault has been written, so the count is waited for, and
        // the key is compared after it.
        QTRY_COMPARE(w.vault->m_writes, writes);
        QCOMPARE(w.vault->m_key, keptAfter);
    }

    // "Прочитать снова" asks the keyring once more; given, the key fills the field and is
    // checked.
    void anUnreadKeyCanBeReadAgain()
    {
        SettingsWindow w;
        QVERIFY(test::settle(w.repository.save(kStoredDeepSeek.withApiToken("sk-kept"))));
        w.vault->m_cancelsPrompt = true;
        showAgentSettings(&w.window, w.repository);
        QTRY_VERIFY(w.saveButton()->isEnabled());
        AgentSettingsSheet *sheet = w.sheets().constFirst();
        auto *again = sheet->findChild<QPushButton *>(QStringLiteral("agent-key-read-again"));
        QVERIFY(again->isVisible());

        // The next read is allowed but held, which leaves time to see the state between the click
        // and the answer: the button disabled and the notice saying that the key is being read.
        w.vault->m_cancelsPrompt = false;
        w.vault->m_holdsReads = true;
        again->click();
        QVERIFY(!again->isEnabled());
        QVERIFY(sheet->findChild<QLabel *>(QStringLiteral("agent-key-unread-text"))
                    ->text()
                    .startsWith(QStringLiteral("Читаем ключ из системного хранилища паролей…")));
        w.vault->answerHeldReads();
        QTRY_VERIFY(!sheet->keyUnread());
        QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("agent-key-unread"))->isVisible());
        QCOMPARE(sheet->findChild<QLineEdit *>(QStringLiteral("agent-key-field"))->text(),
            QStringLiteral("sk-kept"));
        // A key filled in by reading is not a change by the author. Counting it as one would make
        // an untouched save write the key again.
        QVERIFY(!sheet->keyChanged());
        // No check is asked for here; the sheet starts one by itself once the key has arrived.
        QTRY_VERIFY(sheet->connectionOk());
    }

    // A check's verdict is the verdict on the key it checked: typing another key takes it away,
    // and the answer of a check still on its way for the old key is dropped.
    void aVerdictGoesWithItsKey()
    {
        HeldModels repository;
        AgentSettingsSheet sheet(kStoredDeepSeek, repository);
        repository.answer({ { "deepseek-v4-pro", "DeepSeek V4 Pro" },
            { "deepseek-v4-flash", "DeepSeek V4 Flash" }, { "x-1", "x-1" } });
        QTRY_COMPARE(messageLabel(sheet)->text(),
            QStringLiteral("Подключение работает. Доступно моделей: 3."));
        auto *key = sheet.findChild<QLineEdit *>(QStringLiteral("agent-key-field"));
        // Typed as a real key press at the end of the field, turning "sk-stored" into
        // "sk-storedx".
        QTest::keyClick(key, Qt::Key_X);
        QVERIFY(!sheet.message());
        QVERIFY(!sheet.connectionOk());
        // This sheet is never shown, so isVisible() would be false whatever happened;
        // isVisibleTo() tells whether the label itself is hidden.
        QVERIFY(!messageLabel(sheet)->isVisibleTo(&sheet));

        sheet.checkConnection();
        QCOMPARE(repository.asked.last().apiToken(), QStringLiteral("sk-storedx"));
        // Restores the text to "sk-stored", the key that passed earlier. The running check is
        // still dropped and the earlier verdict does not come back, since any edit ends both.
        QTest::keyClick(key, Qt::Key_Backspace);
        QVERIFY(!sheet.isLoading());
        QVERIFY(checkButton(sheet)->isEnabled());
        // Settles the second request, the one made for "sk-storedx", after the sheet has stopped
        // waiting for it. Events are then processed so that a wrongly accepted answer would show.
        repository.answer({ { "deepseek-v4-pro", "DeepSeek V4 Pro" } });
        QCoreApplication::processEvents();
        QVERIFY(!sheet.message());
        QVERIFY(!sheet.connectionOk());
    }

    // The message names the key as the chosen provider does: an API token for DeepSeek, an
    // Authorization Key for GigaChat.
    void aBlankKeyIsNeverChecked_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("message");
        QTest::newRow("deepseek") << "deepseek" << "Сначала укажите API-токен.";
        QTest::newRow("gigachat") << "gigachat" << "Сначала укажите Authorization Key.";
    }
    void aBlankKeyIsNeverChecked()
    {
        QFETCH(QString, provider);
        QFETCH(QString, message);
        HeldModels repository;
        AgentSettingsSheet sheet(
            AgentSettings(std::nullopt, provider, QStringLiteral("  "), true), repository);
        QVERIFY(repository.asked.isEmpty());
        QVERIFY(!messageLabel(sheet)->isVisibleTo(&sheet));

        auto *key = sheet.findChild<QLineEdit *>(QStringLiteral("agent-key-field"));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        // Return in the key field asks for a check. With a blank key it ends in a message, and no
        // request reaches the repository.
        QTest::keyClick(key, Qt::Key_Return);
        QVERIFY(repository.asked.isEmpty());
        QCOMPARE(sheet.message(), std::optional(message));
        QVERIFY(!sheet.connectionOk());
        // Saved blank, the key is empty: the agent then says it is not configured.
        QCOMPARE(sheet.result().apiToken(), QString());
        QVERIFY(!sheet.result().isConfigured());
    }

    void aCheckAnswersInTheSheet_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QString>("message");
        // The number of models the sheet offers afterwards, not counting the automatic entry. It
        // is 1 when the default GigaChat list stays and 2 when the answer replaces it.
        QTest::addColumn<int>("offered");
        QTest::addColumn<bool>("ok");
        QTest::newRow("a list replaces the models")
            << false << QStringList { "GigaChat-2", "GigaChat-2-Max" }
            << "Подключение работает. Доступно моделей: 2." << 2 << true;
        // An empty list still proves that the provider accepted the key, so the connection counts
        // as working even though there is nothing to replace the models with.
        QTest::newRow("an empty list keeps them") << false << QStringList()
                                                  << "Подключение работает, но список моделей пуст."
                                                  << 1 << true;
        QTest::newRow("a refusal keeps them")
            << true << QStringList() << "GigaChat отклонил Authorization Key." << 1 << false;
    }
    void aCheckAnswersInTheSheet()
    {
        QFETCH(bool, fails);
        QFETCH(QStringList, answer);
        QFETCH(QString, message);
        QFETCH(int, offered);
        QFETCH(bool, ok);
        HeldModels repository;
        AgentSettingsSheet sheet(
            AgentSettings(std::nullopt, kGigaChatProviderId, QStringLiteral("auth"), true),
            repository);
        // The constructor has made its request, so answer() and fail() have a promise to settle.
        QCOMPARE(repository.asked.size(), 1);
        if (fails) {
            repository.fail(message);
        } else {
            QList<AgentModelOption> models;
            for (const QString &id : answer)
                models.append({ id, id });
            repository.answer(models);
        }
        QTRY_VERIFY(!sheet.isLoading());
        QCOMPARE(sheet.models().size(), offered);
        QCOMPARE(sheet.connectionOk(), ok);
        QCOMPARE(messageLabel(sheet)->text(), message);
        QVERIFY(messageLabel(sheet)->isVisibleTo(&sheet));
        // The colour follows the verdict on the connection, not the number of models, so an empty
        // list gets the same colour as a full one.
        QVERIFY(messageLabel(sheet)->styleSheet().contains(
            ok ? QStringLiteral("#2e7d43") : QStringLiteral("#b3261e")));
    }

    void switchingTheProviderStartsOverAndDropsACheckOnItsWay()
    {
        HeldModels repository;
        AgentSettingsSheet sheet(kStoredDeepSeek, repository);
        QVERIFY(sheet.isLoading());
        auto *thinking = sheet.findChild<QCheckBox *>(QStringLiteral("agent-thinking-toggle"));
        QVERIFY(thinking->isVisibleTo(&sheet));
        thinking->setChecked(true);

        auto *provider = sheet.findChild<QComboBox *>(QStringLiteral("agent-provider-picker"));
        provider->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user, so the test emits it to act as one.
        emit provider->activated(1);
        QCOMPARE(sheet.providerId(), kGigaChatProviderId);
        QVERIFY(!sheet.isLoading());
        // The check can be started again although the DeepSeek request is still unanswered:
        // switching gives up waiting for it.
        QVERIFY(checkButton(sheet)->isEnabled());
        QCOMPARE(sheet.findChild<QLineEdit *>(QStringLiteral("agent-key-field"))->text(), QString());
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("agent-key-label"))->text(),
            QStringLiteral("Authorization Key"));
        QCOMPARE(sheet.findChild<QLineEdit *>(QStringLiteral("agent-key-field"))->placeholderText(),
            QStringLiteral("Ключ из кабинета GigaChat"));
        QVERIFY(!thinking->isVisibleTo(&sheet));
        // The list starts over from GigaChat's defaults; "deepseek-old", kept for DeepSeek as the
        // stored choice, is not carried over.
        QCOMPARE(modelEntries(sheet),
            (QStringList { "__automatic__=Автоматически (рекомендуется)",
                "GigaChat-3-Ultra=GigaChat-3-Ultra" }));

        // DeepSeek's answer for the old key comes too late to count.
        repository.answer({ { "deepseek-v4-pro", "DeepSeek V4 Pro" } });
        // Runs the event loop for a moment. Without it the checks below would pass simply because
        // the late answer had not been delivered.
        QTest::qWait(20);
        QVERIFY(!sheet.message());
        QVERIFY(!sheet.connectionOk());
        QCOMPARE(sheet.models().constFirst().id, QStringLiteral("GigaChat-3-Ultra"));

        // Choosing the same provider again changes nothing.
        sheet.findChild<QLineEdit *>(QStringLiteral("agent-key-field"))->setText("auth");
        // Were this treated as a switch, the field would be emptied and "auth" would be missing
        // from the result.
        sheet.setProvider(kGigaChatProviderId);
        // The automatic entry is selected after the switch, and it is saved as no model at all and
        // not as "__automatic__".
        QCOMPARE(sheet.result(),
            AgentSettings(std::nullopt, kGigaChatProviderId, QStringLiteral("auth"), true));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it or its meta-object code would be missing at link time.
MORVANE_TEST(TestAgentSettingsSheet)
#include "tst_agent_settings_sheet.moc"
