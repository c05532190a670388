// The agent settings sheet: the provider, its key, a check of the connection that refreshes the
// models on offer, the model (or the automatic choice) and DeepSeek's thinking mode. It edits a
// copy and gives the settings back when the author saves; only showAgentSettings stores them.
#pragma once

#include "features/agent_settings/application/agent_settings_repository.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace morvane {

inline const QString kAutomaticModelChoice = QStringLiteral("__automatic__");

class AgentSettingsSheet : public QWidget
{
    Q_OBJECT

public:
    // Opens at once. While `stored` is on its way (the secret service may wait for its user to
    // unlock it) the sheet says that the key is being read and offers nothing to save; a failed
    // read is said in its place. A key the service keeps and did not give is said to be unread,
    // beside the rest of the settings, and can be read again. Checks the connection as soon as a
    // stored key that is not blank is there.
    AgentSettingsSheet(QFuture<AgentSettings> stored, AgentSettingsRepository &repository,
        QWidget *parent = nullptr);
    AgentSettingsSheet(const AgentSettings &stored, AgentSettingsRepository &repository,
        QWidget *parent = nullptr);

    // The stored settings are in the form, which can be saved.
    bool isReady() const { return m_ready; }

    const QString &providerId() const { return m_providerId; }
    const QString &modelChoice() const { return m_modelChoice; }
    const QList<AgentModelOption> &models() const { return m_models; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &message() const { return m_message; }
    bool connectionOk() const { return m_connectionOk; }
    AgentSettings result() const;
    // The secret service keeps a key it did not give.
    bool keyUnread() const { return m_keyUnread; }
    // The author changed the key, or the provider it is for: a save writes the key of the result
    // (an empty one removes the kept key). Otherwise a save leaves the kept key as it is.
    bool keyChanged() const;

    // Choosing the provider already chosen changes nothing.
    void setProvider(const QString &providerId);
    // Lists the models the key gives; an answer that arrives after the provider or the key
    // changed, or a newer check began, is dropped. Its verdict stays only while the key is the
    // one it checked.
    void checkConnection();
    // Asks the secret service for an unread key once more (its prompt comes up again).
    void readKeyAgain();

signals:
    void changed();

private:
    void take(const AgentSettings &stored, bool keyUnread);
    void takeKeyReadAgain(QFuture<AgentSettings> loaded);
    void keyEdited();
    void showState();
    void showModels();
    void finishCheck(QFuture<QList<AgentModelOption>> answer);

    QPointer<AgentSettingsRepository> m_repository;
    bool m_ready = false;
    QString m_providerId;
    QString m_modelChoice;
    bool m_thinkingEnabled = true;
    QList<AgentModelOption> m_models;
    bool m_loading = false;
    std::optional<QString> m_message;
    bool m_connectionOk = false;
    quint64 m_checkGeneration = 0;
    // The key the last check was for.
    QString m_checkedKey;
    // The provider and key as stored (the key empty when unread).
    QString m_storedProviderId;
    QString m_storedKey;
    bool m_keyUnread = false;
    bool m_readingKeyAgain = false;

    QWidget *m_reading;
    QLabel *m_readingText;
    QWidget *m_form;
    QComboBox *m_provider;
    QLabel *m_keyLabel;
    QLineEdit *m_key;
    QWidget *m_unread;
    QLabel *m_unreadText;
    QPushButton *m_readAgain;
    QComboBox *m_model;
    QPushButton *m_check;
    QVariantAnimation *m_spinner = nullptr;
    QLabel *m_messageLabel;
    QWidget *m_thinking;
    QCheckBox *m_thinkingToggle;
};

// Opens the sheet over `context`'s window at once, loads the settings into it and, when the author
// saves, stores what the sheet gives. Completes when the sheet closed and the settings are stored,
// the key in its place; a failed save fails the future with its message. A key the secret service
// does not take at once is said to be not kept yet, and then where it went. While a settings
// sheet is open over the window, another call opens none and completes at once.
QFuture<void> showAgentSettings(QWidget *context, AgentSettingsRepository &repository);

// What the author is told of where the key is.
QString agentKeyPlaceText(AgentKeyPlace place);
// The notice of a saved key the secret service keeps waiting.
QString agentKeyWaitsNotice();
// The notice of a key an earlier run saved that the secret service never confirmed.
QString unconfirmedAgentKeyNotice(const UnconfirmedAgentKey &key);

} // namespace morvane
