/*
 * Shows the agent settings sheet and carries the author's choices from the repository's load back
 * to its save. showAgentSettings starts the load, lays the sheet over the host and saves after the
 * sheet has closed, from values captured at the click on the save button. The form stays hidden
 * until the load reaches take; from then on handlers change members and emit changed, and
 * showState redraws the widgets from those members. The key is the exception: its text lives in
 * the field itself and is read from there. Connection checks run beside the editing, and a
 * generation number lets an overtaken answer be dropped.
 */
#include "features/agent_settings/presentation/agent_settings_sheet.h"

#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/base/morvane_exception.h"
#include "core/text/after_colon.h"
#include "core/text/russian_dates.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_spinner.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_toast.h"
#include "features/agent_settings/infrastructure/agent_model_lists.h"
#include "features/project/domain/error_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <memory>

namespace morvane {
namespace {

constexpr int kSheetWidth = 560;
constexpr std::chrono::milliseconds kKeyWaitNoticeDelay { 600 };
const QString kCheckLabel = QStringLiteral("Проверить и обновить модели");
const QString kReadingKey = QStringLiteral("Читаем ключ из системного хранилища паролей…");
const QString kCheckingLabel = QStringLiteral("Проверяем");
// The start of every DeepSeek API token.
const QString kDeepSeekKeyPrefix = QStringLiteral("sk-");
const QColor kSuccess = theme::kChangeAdded;

// A provider id other than GigaChat's gets DeepSeek's side of the form: the token label, the "sk-"
// placeholder and the thinking switch.
bool isGigaChat(const QString &providerId)
{
    return providerId == kGigaChatProviderId;
}

// The label comes without a parent, so the layout or widget it is handed to has to take it in. The
// colour is the label's whole style sheet; showState recolours such a label by replacing that
// sheet.
QLabel *textLabel(const QString &text, double points, const QColor &colour)
{
    auto *label = new QLabel(text);
    // Error texts land in labels made here, and angle brackets in them are to be shown as written,
    // not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme::interfaceFont(points));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

// Saves, telling the author while the key waits for the secret service and once it has a place.
QFuture<void> saveAgentSettings(QPointer<QWidget> context,
    QPointer<AgentSettingsRepository> repository, AgentSettings settings, AgentKeySave key)
{
    // The parameters are copies and guarded pointers because the coroutine can outlive its
    // caller's frame once it suspends. With either object gone, the future ends without a save.
    if (!context || !repository)
        co_return;
    // With AgentKeySave::keep the stored repository writes the other settings and hands back a
    // finished future, so neither toast below appears.
    const QFuture<void> saving = repository->save(settings, key);
    // A service that answers at once is not worth a word; one that keeps the key waiting is.
    auto told = std::make_shared<bool>(false);
    // The timer is not cancelled when the save ends sooner; it fires and finds nothing to do. It
    // may then run after this coroutine's frame is gone, which is why `told` is shared and not a
    // local.
    QTimer::singleShot(kKeyWaitNoticeDelay, context, [context, repository, saving, told] {
        // An unfinished save is not enough, the key has to be pending too. Writing an empty key
        // does not itself set that place, so clearing a key normally passes without the notice.
        if (saving.isFinished() || !repository || repository->keyPlace() != AgentKeyPlace::pending)
            return;
        *told = true;
        showMorvaneToast(context, agentKeyWaitsNotice());
    });
    co_await awaitOn(context, saving);
    // The second toast closes what the first one opened; after a quick save neither is shown.
    // Where a newer save has overtaken this one, the place still reads pending and the toast says
    // so.
    if (*told && repository)
        showMorvaneToast(context, agentKeyPlaceText(repository->keyPlace()));
}

} // namespace

// Nobody has checked the key yet: it is said to be in use, never to work.
QString agentKeyWaitsNotice()
{
    return QStringLiteral("Ключ будет использоваться до закрытия программы, а сохранится, когда "
                          "ответит системное хранилище паролей. Закроете программу раньше — ключ "
                          "придётся указать снова.");
}

// One wording of the key's place for both the hint line at the foot of the sheet and the toast
// after a slow save.
QString agentKeyPlaceText(AgentKeyPlace place)
{
    switch (place) {
    case AgentKeyPlace::pending:
        return QStringLiteral("Ключ ещё не сохранён: системное хранилище паролей не ответило. "
                              "Пока программа открыта, ключ используется; если закрыть её раньше "
                              "ответа хранилища, ключ придётся указать снова.");
    case AgentKeyPlace::systemKeyring:
        return QStringLiteral("Ключ хранится в системном хранилище паролей.");
    case AgentKeyPlace::userDatabase:
        return QStringLiteral("Ключ хранится в настройках приложения, доступных только вашей "
                              "учётной записи.");
    // Falls out to the return below, which also gives a value outside the enumerators a text. With
    // no default label, a compiler can still warn of an enumerator left out here.
    case AgentKeyPlace::unknown:
        break;
    }
    // The stored repository reports unknown before a key was read, when none is kept and after one
    // was removed, so the text speaks of a save to come.
    return QStringLiteral("Ключ сохранится в системном хранилище паролей, если оно доступно.");
}

// Joins a subject, with the moment of the save where it is valid, to one of two endings. Both
// subjects end in a comma and both endings begin with a space, so any pair fits.
QString unconfirmedAgentKeyNotice(const UnconfirmedAgentKey &key)
{
    // The moment is recorded in UTC and told in local time: a key saved at 21:30 UTC reads as
    // 00:30 of the next day at UTC+3.
    const QString which = key.savedAt.isValid()
        ? QStringLiteral("Ключ агента, сохранённый ")
            + russianShortDateTime(key.savedAt.toLocalTime()) + u','
        : QStringLiteral("Ключ агента, сохранённый в прошлый раз,");
    // The flag says that the service gave some key, not which one, so this ending asks the author
    // to check the key and does not call it lost.
    if (key.keyringHoldsAKey) {
        return which
            + QStringLiteral(" системное хранилище паролей не подтвердило до закрытия программы: "
                             "в нём может остаться прежний ключ. Проверьте ключ в настройках "
                             "агента.");
    }
    return which
        + QStringLiteral(" не попал в системное хранилище паролей: программа закрылась раньше, "
                         "чем хранилище ответило. Укажите ключ снова в настройках агента.");
}

// Wraps settings already at hand in a finished future, so that both constructors fill the form
// through the same take.
AgentSettingsSheet::AgentSettingsSheet(
    const AgentSettings &stored, AgentSettingsRepository &repository, QWidget *parent)
    : AgentSettingsSheet(QtFuture::makeReadyFuture(stored), repository, parent)
{ }

// Builds the reading notice and the form one above the other, then waits for `stored`. The order
// at the end matters: changed has to be connected to showState before the future is followed,
// because take announces the new state through it and nothing else draws the form. The widgets
// made in the initialiser list have no parent there; the layouts they are added to bring them
// under the sheet.
AgentSettingsSheet::AgentSettingsSheet(
    QFuture<AgentSettings> stored, AgentSettingsRepository &repository, QWidget *parent)
    : QWidget(parent)
    , m_repository(&repository)
    , m_reading(new QWidget)
    , m_readingText(textLabel(kReadingKey, 12, theme::kInk))
    , m_form(new QWidget)
    , m_provider(new QComboBox)
    , m_keyLabel(new QLabel)
    , m_key(new QLineEdit)
    , m_unread(new QWidget)
    , m_unreadText(textLabel(QString(), 11.5, theme::kDanger))
    , m_readAgain(new QPushButton)
    , m_model(new QComboBox)
    , m_check(new QPushButton(kCheckLabel))
    , m_messageLabel(textLabel(QString(), 11.5, theme::kDanger))
    , m_thinking(new QWidget)
    , m_thinkingToggle(new QCheckBox(QStringLiteral("Режим размышления")))
{
    setObjectName(QStringLiteral("agent-settings-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Until the secret service has given the key: what is going on, and what it may be waiting
    // for.
    m_reading->setObjectName(QStringLiteral("agent-key-reading"));
    auto *reading = new QVBoxLayout(m_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(7);
    auto *readingHead = new QHBoxLayout;
    readingHead->setSpacing(10);
    auto *spinner = new MorvaneSpinner(14, theme::kAccent);
    readingHead->addWidget(spinner, 0, Qt::AlignTop);
    m_readingText->setObjectName(QStringLiteral("agent-key-reading-text"));
    readingHead->addWidget(m_readingText, 1);
    reading->addLayout(readingHead);
    reading->addWidget(textLabel(
        QStringLiteral("Если хранилище просит пароль или подтверждение, ответьте на его запрос — "
                       "настройки появятся сразу после этого."),
        11.5, theme::kSecondaryText));
    outer->addWidget(m_reading);

    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    outer->addWidget(m_form);

    m_provider->setObjectName(QStringLiteral("agent-provider-picker"));
    m_provider->addItem(QStringLiteral("DeepSeek"), kDeepSeekProviderId);
    m_provider->addItem(QStringLiteral("GigaChat"), kGigaChatProviderId);
    // activated fires for the author's own choice and not for setCurrentIndex, so showState can
    // set the picker without coming back into setProvider and wiping the key.
    connect(m_provider, &QComboBox::activated, this,
        [this](int index) { setProvider(m_provider->itemData(index).toString()); });
    column->addWidget(new MorvaneSheetField(QStringLiteral("Провайдер"), m_provider));

    auto *keyField = new QWidget;
    auto *keyColumn = new QVBoxLayout(keyField);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(7);
    m_keyLabel->setObjectName(QStringLiteral("agent-key-label"));
    m_keyLabel->setFont(theme::interfaceFont(11.5, QFont::DemiBold));
    m_keyLabel->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kSecondaryText.name()));
    m_key->setObjectName(QStringLiteral("agent-key-field"));
    m_key->setEchoMode(QLineEdit::Password);
    connect(m_key, &QLineEdit::returnPressed, this, &AgentSettingsSheet::checkConnection);
    // textChanged, unlike textEdited, also fires when code sets or clears the field, so take and
    // setProvider pass through keyEdited as well.
    connect(m_key, &QLineEdit::textChanged, this, &AgentSettingsSheet::keyEdited);
    keyColumn->addWidget(m_keyLabel);
    keyColumn->addWidget(m_key);
    // A key the secret service keeps and did not give: never shown as no key.
    m_unread->setObjectName(QStringLiteral("agent-key-unread"));
    auto *unread = new QVBoxLayout(m_unread);
    unread->setContentsMargins(0, 0, 0, 0);
    unread->setSpacing(4);
    m_unreadText->setObjectName(QStringLiteral("agent-key-unread-text"));
    unread->addWidget(m_unreadText);
    m_readAgain->setObjectName(QStringLiteral("agent-key-read-again"));
    theme::applyButtonLook(*m_readAgain, theme::ButtonLook::text, 26);
    connect(m_readAgain, &QPushButton::clicked, this, &AgentSettingsSheet::readKeyAgain);
    unread->addWidget(m_readAgain, 0, Qt::AlignLeft);
    m_unread->hide();
    keyColumn->addWidget(m_unread);
    column->addWidget(keyField);

    m_model->setObjectName(QStringLiteral("agent-model-picker"));
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        m_modelChoice = m_model->itemData(index).toString();
        emit changed();
    });
    column->addWidget(new MorvaneSheetField(QStringLiteral("Модель"), m_model));

    m_check->setObjectName(QStringLiteral("agent-check-models-button"));
    theme::applyButtonLook(*m_check, theme::ButtonLook::outlined);
    m_spinner = turningIcon(m_check, theme::kSecondaryText);
    connect(m_check, &QPushButton::clicked, this, &AgentSettingsSheet::checkConnection);
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(m_check);
    checkRow->addStretch(1);
    column->addLayout(checkRow);

    m_messageLabel->setObjectName(QStringLiteral("agent-connection-message"));
    column->addWidget(m_messageLabel);

    m_thinking->setObjectName(QStringLiteral("agent-thinking"));
    auto *thinkingColumn = new QVBoxLayout(m_thinking);
    thinkingColumn->setContentsMargins(0, 0, 0, 0);
    thinkingColumn->setSpacing(3);
    m_thinkingToggle->setObjectName(QStringLiteral("agent-thinking-toggle"));
    // Set before the connection below, so that the starting value does not count as a change by
    // the author.
    m_thinkingToggle->setChecked(m_thinkingEnabled);
    // toggled fires for setChecked too, which is why showState blocks the box's signals while it
    // sets it.
    connect(m_thinkingToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_thinkingEnabled = on;
        emit changed();
    });
    thinkingColumn->addWidget(m_thinkingToggle);
    thinkingColumn->addWidget(textLabel(
        QStringLiteral("Модель обдумывает задачу перед ответом и вызовом инструментов."), 11.5,
        theme::kSecondaryText));
    column->addWidget(m_thinking);

    QLabel *keyPlace = textLabel(agentKeyPlaceText(repository.keyPlace()), 11, theme::kHint);
    keyPlace->setObjectName(QStringLiteral("agent-key-place"));
    column->addWidget(keyPlace);
    // The secret service may answer while the sheet is open.
    connect(&repository, &AgentSettingsRepository::keyPlaceChanged, keyPlace,
        [keyPlace, repository = m_repository] {
            if (repository)
                keyPlace->setText(agentKeyPlaceText(repository->keyPlace()));
        });

    // The one way from state to screen: a handler that changes a member has to emit changed, or
    // the form goes on showing the old value. showAgentSettings hangs the save button on the same
    // signal.
    connect(this, &AgentSettingsSheet::changed, this, &AgentSettingsSheet::showState);
    // take also reads this hidden state, to tell the first filling of the form.
    m_form->hide();
    // A ready answer (no secret service to wait for) fills the form before the sheet is shown.
    deliveredTo(this, stored).andThen([this, spinner](QFuture<AgentSettings> loaded) {
        // result() rethrows what the load ended with. An unread key still opens the form with the
        // other settings; after any other failure the form stays hidden and m_ready unset, so
        // there is nothing to save over the stored row.
        try {
            take(loaded.result(), false);
        } catch (const AgentKeyUnreadException &unread) {
            take(unread.withoutKey(), true);
        } catch (...) {
            spinner->hide();
            m_readingText->setText(
                afterColon(QStringLiteral("Не удалось прочитать настройки агента"),
                    errorText(std::current_exception())));
            m_readingText->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kDanger.name()));
        }
    });
}

// Copies the settings into the members and the key into its field. The m_stored members keep what
// was read, for keyChanged to compare with.
void AgentSettingsSheet::take(const AgentSettings &stored, bool keyUnread)
{
    // Has to be read before m_form->show() below, after which the form no longer counts as hidden.
    // It is false while the sheet itself is not on screen, so filling a sheet that is still being
    // built moves no focus.
    const bool waited = m_form->isHidden() && isVisible();
    m_ready = true;
    m_keyUnread = keyUnread;
    m_storedProviderId = stored.providerId();
    m_storedKey = stored.apiToken().trimmed();
    m_providerId = stored.providerId();
    // No stored model means the automatic choice; result() turns it back into an empty optional.
    m_modelChoice = stored.modelId().value_or(kAutomaticModelChoice);
    m_thinkingEnabled = stored.thinkingEnabled();
    m_models = defaultAgentModelOptions(stored.providerId());
    // Comes after the members, because setText reaches showState at once through keyEdited and
    // changed and would otherwise draw the old provider and models.
    m_key->setText(stored.apiToken());
    m_reading->hide();
    m_form->show();
    // setText is silent when the text does not change, as with an empty key in an empty field, so
    // the new state is announced here in any case.
    emit changed();
    // The sheet took the keyboard while only its Cancel could; the form's first field takes it.
    if (waited)
        m_provider->setFocus(Qt::OtherFocusReason);
    // A kept key is checked at once, which also brings the provider's own model list. Without a
    // key the check would greet the author with a complaint about the empty field.
    if (!stored.apiToken().trimmed().isEmpty())
        checkConnection();
}

// Decides whether a save writes the key or leaves the kept one alone. For an unread key
// m_storedKey is empty, so an empty field compares equal and the kept key stays. Another provider
// counts as a change by itself, since the stored key is not for it: with the field empty, the save
// then writes an empty key in its place.
bool AgentSettingsSheet::keyChanged() const
{
    return m_providerId != m_storedProviderId || m_key->text().trimmed() != m_storedKey;
}

void AgentSettingsSheet::keyEdited()
{
    // A verdict, or a check on its way, is for the key it checked, never for the one typed since.
    if ((m_message || m_loading) && m_key->text().trimmed() != m_checkedKey) {
        // Raising the number drops the check on its way: started as 3, its answer finds 4 and is
        // ignored. finishCheck will then not run for it, so m_loading has to be cleared here or
        // the button would stay disabled. A blank typed at either end leaves the trimmed key
        // equal, and the verdict stands.
        ++m_checkGeneration;
        m_loading = false;
        m_message.reset();
        m_connectionOk = false;
    }
    // Emitted even when no verdict was dropped: the note on an unread key shows while the field is
    // empty and has to go with the first character.
    emit changed();
}

void AgentSettingsSheet::readKeyAgain()
{
    // The flag keeps a second load from starting while one runs; takeKeyReadAgain lowers it on
    // success and failure alike.
    if (!m_repository || m_readingKeyAgain)
        return;
    m_readingKeyAgain = true;
    emit changed();
    deliveredTo(this, m_repository->load()).andThen([this](QFuture<AgentSettings> loaded) {
        takeKeyReadAgain(loaded);
    });
}

// Takes the key alone from the loaded settings. Provider, model and thinking mode may have been
// changed in the form since, and those choices stay.
void AgentSettingsSheet::takeKeyReadAgain(QFuture<AgentSettings> loaded)
{
    m_readingKeyAgain = false;
    try {
        // Throws before any member below is touched, so after a failure the key still counts as
        // unread.
        const QString key = loaded.result().apiToken().trimmed();
        m_keyUnread = false;
        // From here on an emptied field differs from the stored key and is saved as its removal,
        // while before it meant that the key is kept.
        m_storedKey = key;
        // Into the field unless the author has begun another key, or another provider's.
        const bool shown = m_providerId == m_storedProviderId && m_key->text().trimmed().isEmpty();
        if (shown)
            m_key->setText(key);
        emit changed();
        if (shown && !key.isEmpty())
            checkConnection();
    } catch (const AgentKeyUnreadException &) {
        // Still not given: m_keyUnread stays set, and the redraw brings back the note with its
        // button enabled.
        emit changed();
    } catch (...) {
        m_connectionOk = false;
        m_message = errorText(std::current_exception());
        emit changed();
    }
}

// What the form holds now, for a save as well as for a check. The automatic choice becomes an
// empty optional, so its marker is not stored as a model id.
AgentSettings AgentSettingsSheet::result() const
{
    std::optional<QString> modelId;
    if (m_modelChoice != kAutomaticModelChoice)
        modelId = m_modelChoice;
    return AgentSettings(modelId, m_providerId, m_key->text().trimmed(), m_thinkingEnabled);
}

void AgentSettingsSheet::setProvider(const QString &providerId)
{
    // activated also fires when the entry already chosen is picked again; without this return that
    // would clear the key.
    if (providerId == m_providerId)
        return;
    // A check still on its way answers for the old provider's key.
    ++m_checkGeneration;
    m_loading = false;
    // Set before the field is cleared, because clear() can redraw the form through keyEdited, and
    // that redraw should already show the new provider.
    m_providerId = providerId;
    m_key->clear();
    m_modelChoice = kAutomaticModelChoice;
    m_models = defaultAgentModelOptions(providerId);
    m_message.reset();
    m_connectionOk = false;
    emit changed();
}

// Tries the unsaved contents of the form by asking the provider for its models; nothing is stored.
// Runs from the button, from Return in the key field, and by itself when a kept key has been read.
void AgentSettingsSheet::checkConnection()
{
    if (m_key->text().trimmed().isEmpty()) {
        // With the checked key empty, the first character typed differs from it, and keyEdited
        // takes the message away.
        m_checkedKey.clear();
        m_connectionOk = false;
        m_message = isGigaChat(m_providerId) ? QStringLiteral("Сначала укажите Authorization Key.")
                                             : QStringLiteral("Сначала укажите API-токен.");
        emit changed();
        return;
    }
    if (!m_repository)
        return;
    // The button is disabled during a check but Return in the field is not, so two checks can
    // overlap. With numbers 5 and 6, the answer to 5 is dropped whichever comes first.
    const quint64 generation = ++m_checkGeneration;
    m_checkedKey = m_key->text().trimmed();
    m_loading = true;
    m_message.reset();
    // Drawn before the request goes out, so that an answer already at hand is drawn after the
    // checking state and not beneath it.
    emit changed();
    deliveredTo(this, m_repository->listModels(result()))
        .andThen([this, generation](QFuture<QList<AgentModelOption>> answer) {
            if (generation == m_checkGeneration)
                finishCheck(answer);
        });
}

// Expects the answer of the newest check; checkConnection has compared the numbers. result()
// throws before m_models is set, so a failed check leaves the offered models as they were.
void AgentSettingsSheet::finishCheck(QFuture<QList<AgentModelOption>> answer)
{
    m_loading = false;
    try {
        const QList<AgentModelOption> models = answer.result();
        // An empty answer still counts as a working connection, but the picker keeps the models it
        // had.
        if (!models.isEmpty())
            m_models = models;
        m_connectionOk = true;
        m_message = models.isEmpty()
            ? QStringLiteral("Подключение работает, но список моделей пуст.")
            : QStringLiteral("Подключение работает. Доступно моделей: %1.").arg(models.size());
    } catch (...) {
        m_connectionOk = false;
        m_message = errorText(std::current_exception());
    }
    emit changed();
}

// Sets the form from the members and may run any number of times. It must not lead to changed
// being emitted, as it is connected to that signal and would call itself again.
void AgentSettingsSheet::showState()
{
    const bool gigaChat = isGigaChat(m_providerId);
    // For an id that neither entry carries findData gives -1, and the picker then shows nothing
    // chosen.
    m_provider->setCurrentIndex(m_provider->findData(m_providerId));
    m_keyLabel->setText(gigaChat ? QStringLiteral("Authorization Key") : QStringLiteral("API-токен"));
    // The field of an unread key stays empty; left so, the kept key stays as it is.
    const bool unreadShown
        = m_keyUnread && m_providerId == m_storedProviderId && m_key->text().trimmed().isEmpty();
    if (unreadShown)
        m_key->setPlaceholderText(QStringLiteral("Ключ сохранён, но не прочитан"));
    else
        m_key->setPlaceholderText(
            gigaChat ? QStringLiteral("Ключ из кабинета GigaChat") : kDeepSeekKeyPrefix);
    m_unread->setVisible(unreadShown);
    m_unreadText->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg((m_readingKeyAgain ? theme::kInk : theme::kDanger).name()));
    m_unreadText->setText(m_readingKeyAgain
            ? kReadingKey
                + QStringLiteral(" Если хранилище просит пароль или подтверждение, ответьте на "
                                 "его запрос.")
            : QStringLiteral("Ключ не прочитан: системное хранилище паролей его не выдало — оно "
                             "не ответило, заблокировано или запрос пароля отменён. Ключ остался "
                             "в хранилище, и сохранение его не изменит, пока поле пустое. "
                             "Разблокируйте хранилище и нажмите «Прочитать снова» или введите "
                             "новый ключ."));
    m_readAgain->setText(
        m_readingKeyAgain ? QStringLiteral("Читаем…") : QStringLiteral("Прочитать снова"));
    m_readAgain->setEnabled(!m_readingKeyAgain);
    showModels();

    m_check->setText(m_loading ? kCheckingLabel : kCheckLabel);
    m_check->setEnabled(!m_loading);
    if (m_loading) {
        if (m_spinner->state() != QAbstractAnimation::Running)
            m_spinner->start();
    } else {
        m_spinner->stop();
        m_check->setIcon(QIcon(
            morvaneIconPixmap(icons::kRefresh, theme::kLinkText, 14, devicePixelRatioF())));
    }

    // Hidden without a message, so that an empty label takes no room in the column.
    m_messageLabel->setVisible(m_message.has_value());
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setStyleSheet(QStringLiteral("color: %1;").arg(
        (m_connectionOk ? kSuccess : theme::kDanger).name()));

    // Hidden but not reset: m_thinkingEnabled keeps its value, goes into result() and is shown
    // again on a return to DeepSeek.
    m_thinking->setVisible(!gigaChat);
    const QSignalBlocker blocker(m_thinkingToggle);
    m_thinkingToggle->setChecked(m_thinkingEnabled);
}

// Rebuilds the picker from the automatic entry, the models and, if need be, the chosen model. With
// models a and b and the choice c, the entries are automatic, a, b, c, and index 3 is chosen.
void AgentSettingsSheet::showModels()
{
    // A copy, so that the entry appended below does not stay in m_models after another model is
    // chosen.
    QList<AgentModelOption> offered = m_models;
    const bool known = m_modelChoice == kAutomaticModelChoice
        || std::any_of(offered.cbegin(), offered.cend(),
            [this](const AgentModelOption &option) { return option.id == m_modelChoice; });
    // A stored model the list does not give stays visible and chosen.
    if (!known)
        offered.append({ m_modelChoice, m_modelChoice });
    const QSignalBlocker blocker(m_model);
    m_model->clear();
    m_model->addItem(QStringLiteral("Автоматически (рекомендуется)"), kAutomaticModelChoice);
    for (const AgentModelOption &option : offered)
        m_model->addItem(option.label, option.id);
    // Finds an entry in each case: the choice is the automatic one, is in the list or was
    // appended.
    m_model->setCurrentIndex(m_model->findData(m_modelChoice));
}

QFuture<void> showAgentSettings(QWidget *context, AgentSettingsRepository &repository)
{
    // A second click, from the menu or the agent panel, while the sheet is open or its key is
    // still being read, would lay a second sheet over the first.
    if (QWidget *host = morvaneOverlayHost(context)) {
        for (AgentSettingsSheet *open : host->findChildren<AgentSettingsSheet *>()) {
            if (MorvaneOverlayLayer::enclosing<MorvaneOverlayLayer>(open))
                return QtFuture::makeReadyFuture();
        }
    }
    // The build function and the continuation run later and may find the repository gone.
    const QPointer<AgentSettingsRepository> guarded(&repository);
    // The sheet opens at once: reading the key may wait for the secret service's own prompt.
    const QFuture<AgentSettings> stored = repository.load();
    // Outlives the form: filled at the click, read after the sheet has closed. It stays empty when
    // the sheet is left without saving.
    auto saved = std::make_shared<std::optional<std::pair<AgentSettings, AgentKeySave>>>();
    const auto build = [stored, guarded, saved]() -> QWidget * {
        if (!guarded)
            return nullptr;
        auto *form = new AgentSettingsSheet(stored, *guarded);
        MorvaneSheetActions::Inputs actionInputs;
        actionInputs.primaryLabel = QStringLiteral("Сохранить");
        actionInputs.primaryKey = QStringLiteral("save-agent-settings-button");
        // A finished load may have filled the form inside its constructor, before the connection
        // below exists, so the first state is asked for and not waited for.
        actionInputs.primaryEnabled = form->isReady();
        // Return in the key field checks the connection; saving is never its side effect.
        actionInputs.enterSubmits = false;
        auto *actions = new MorvaneSheetActions(actionInputs);
        QObject::connect(form, &AgentSettingsSheet::changed, actions,
            [form, actions] { actions->setPrimaryEnabled(form->isReady()); });
        QObject::connect(actions->primaryButton(), &QPushButton::clicked, form, [form, saved] {
            if (!form->isReady())
                return;
            *saved
                = { form->result(), form->keyChanged() ? AgentKeySave::write : AgentKeySave::keep };
            // This true is the value the continuation tests; the settings have to be captured
            // before it, while the form is still there.
            closeMorvaneSheet(form, true);
        });
        return new MorvaneSheet(QStringLiteral("Настройки агента"),
            QStringLiteral("Хранятся локально в настройках приложения и не попадают в .mrv."), form,
            actions);
    };
    return deliveredTo(context, showMorvaneSheet(context, build, kSheetWidth))
        .andThen([context, guarded, saved](const QVariant &value) -> QFuture<void> {
            if (!value.toBool() || !*saved || !guarded)
                return QtFuture::makeReadyFuture();
            // The save begins once the sheet is closed, so a secret service that keeps the key
            // waiting does not hold the sheet open.
            return saveAgentSettings(context, guarded, (*saved)->first, (*saved)->second);
        });
}

} // namespace morvane
