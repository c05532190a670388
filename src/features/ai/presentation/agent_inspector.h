// The agent's section of the side panel: the dialogue with the agent of the open book, the live
// run with its cards, and the composer; and, while there is no agent yet, its placeholder.
#pragma once

#include "features/ai/application/agent_run_controller.h"
#include "features/ai/domain/agent_chat_message.h"
#include "features/ai/presentation/agent_run_entries.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace morvane {

class AgentChatController;
class AgentComposer;
class AgentMarkdownView;
class AgentPanelHeader;

struct AgentQuestionEntry
{
    PendingAgentQuestion question;
    bool operator==(const AgentQuestionEntry &) const = default;
};
struct AgentStatusEntry
{
    AgentRunPhase phase;
    bool operator==(const AgentStatusEntry &) const = default;
};
struct AgentConfirmationEntry
{
    PendingToolConfirmation confirmation;
    bool operator==(const AgentConfirmationEntry &) const = default;
};
struct AgentErrorEntry
{
    std::optional<AgentFailure> error;
    bool canRetry = false;
    bool operator==(const AgentErrorEntry &) const = default;
};

// One entry of the chat list, with the key under which the list finds it again.
struct AgentChatEntry
{
    QString key;
    std::variant<AgentChatMessage, AgentRunTextEntry, AgentCorrectionActivity, AgentRunToolEntry,
        AgentQuestionEntry, AgentStatusEntry, AgentConfirmationEntry, AgentErrorEntry>
        value;
    bool operator==(const AgentChatEntry &) const = default;
};

// What the chat list shows for the controller's state, top to bottom: the transcript, the live
// run's timeline, the pending question or else the status line, the pending confirmation and the
// error of a failed run.
QList<AgentChatEntry> agentChatEntries(const AgentChatController &controller);

class AgentInspector : public QWidget
{
    Q_OBJECT

public:
    // `controller` must outlive the panel; `onOpenEdit` gets the id of a correction to show.
    AgentInspector(AgentChatController &controller, std::function<void(const QString &)> onOpenEdit,
        QWidget *parent = nullptr);
    ~AgentInspector() override;

    // Sends the given text, or the field's: nothing when blank or when the agent cannot take it.
    void send(const std::optional<QString> &text = std::nullopt);

    // Updates only what changed since the last update (tests and the benchmark call it to flush).
    void refreshNow();
    AgentComposer *composer() const { return m_composer; }
    QScrollArea *chatList() const { return m_scroll; }

    // The shortest time between two updates while the agent streams.
    static constexpr int kUpdateIntervalMs = 33;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    struct Slot
    {
        AgentChatEntry entry;
        QWidget *widget = nullptr;
        AgentMarkdownView *markdown = nullptr;
    };

    void onControllerChanged();
    Slot makeSlot(const AgentChatEntry &entry);
    void refreshFocusRow();
    void scrollToEnd();

    QPointer<AgentChatController> m_controller;
    std::function<void(const QString &)> m_onOpenEdit;
    AgentPanelHeader *m_header;
    QWidget *m_focusRow;
    QLabel *m_focusLabel;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    AgentComposer *m_composer;
    QList<Slot> m_slots;
    QTimer m_throttle;
    bool m_pending = false;
    QPropertyAnimation *m_scrollAnimation;
    bool m_followEnd = false;
};

class AgentInspectorPlaceholder : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        bool loading = false;
        // The text of the last failure to start the agent.
        std::optional<QString> error;
        // The provider the settings name ("DeepSeek", "GigaChat").
        QString providerName = QStringLiteral("DeepSeek");
        std::function<void()> onOpenSettings;
        std::function<void()> onRetry;
        // While loading: the key is being read from the secret service, which may wait for the
        // author to answer its prompt.
        bool readingKey = false;
    };

    explicit AgentInspectorPlaceholder(Inputs inputs, QWidget *parent = nullptr);

private:
    Inputs m_inputs;
};

} // namespace morvane
