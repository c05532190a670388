// The agent of the open book's screen: the book's memory, the agent's chat (started when the
// section opens, made anew when its settings change but never in the middle of a run, dropped
// before the services it works on), the dialogue in the panel, or its placeholder while the chat
// starts or when it could not, and a correction the agent applied shown in the text. In the
// sample book the section is offered but cannot open.
#pragma once

#include "features/workspace/application/book_section.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>

namespace morvane {

class AgentChatController;
class AgentSettings;
class AgentSettingsRepository;
class BookMemory;
class BookSectionContext;
class MorvaneAiRuntime;
class WorkspaceAgentSessionStore;
class WorkspaceCharactersService;
class WorkspaceEditsService;
class WorkspaceNotesService;
class WorkspaceTasksService;
struct WorkspaceAgentFactoryInputs;

class AgentSection : public BookSection
{
    Q_OBJECT

public:
    // What the agent's tools work on, the services of the sections made before it: without the
    // notes, the corrections or the tasks the chat does not start; without the cast it works on
    // none.
    struct Services
    {
        WorkspaceNotesService *notes = nullptr;
        WorkspaceEditsService *edits = nullptr;
        WorkspaceTasksService *tasks = nullptr;
        WorkspaceCharactersService *characters = nullptr;
    };
    struct Inputs
    {
        // The author's agent settings, shared with the application; without them the agent does
        // not start. The command opens their sheet and completes when it closed.
        AgentSettingsRepository *settings = nullptr;
        std::function<QFuture<void>()> openSettings;
        // The agent's model runtime; the chosen provider's when empty.
        std::function<std::shared_ptr<MorvaneAiRuntime>(const AgentSettings &)> runtime;
    };

    AgentSection(BookSectionContext &book, Services services, Inputs inputs);
    // The chat goes first: it works on the notes, corrections, tasks, memory and cast.
    ~AgentSection() override;

    // None in the sample book or when the memory's file could not be reached.
    BookMemory *memory() const { return m_memory; }
    // The chat; none until it was started.
    AgentChatController *chat() const { return m_chat.get(); }
    bool isStarting() const { return m_starting; }
    // Why the last start failed, in the author's words.
    const std::optional<QString> &startError() const { return m_startError; }
    // Makes the chat unless there is one (or one is being made); `force` makes it anew, or, while
    // a run goes on in it, has it take the settings once the run is over.
    void ensureChat(bool force = false);
    // Opens the agent settings and then makes the chat unless there is one by then.
    void openSettingsAndRetry();
    // The chat's focus, now and for a chat made later; the section opens.
    void focusOnCharacter(const QString &characterId);
    // A correction the agent applied, selected in its chapter.
    void showCorrection(const QString &editId);

    std::optional<Panel> panel() const override;
    QWidget *makePanelContent() override;
    void panelOpened() override;
    // While a run goes on, whichever panel is shown.
    bool holdsText() const override;

signals:
    // The chat was made, replaced or dropped, or its start began or failed.
    void changed();

private:
    void finishStart();
    void onSettingsChanged();
    void followRunForSettings();
    void takeSettingsOnceIdle();
    WorkspaceAgentFactoryInputs factoryInputs();
    void readProvider();

    BookSectionContext &m_book;
    Services m_services;
    Inputs m_inputs;
    BookMemory *m_memory = nullptr;
    std::shared_ptr<AgentChatController> m_chat;
    std::shared_ptr<WorkspaceAgentSessionStore> m_sessions;
    bool m_starting = false;
    bool m_restartWanted = false;
    // Settings changed under a run: the chat takes them once the run is over.
    QMetaObject::Connection m_settingsAfterRun;
    bool m_settingsFollowed = false;
    std::optional<QString> m_startError;
    std::optional<QString> m_focus;
    QString m_providerName = QStringLiteral("DeepSeek");
    quint64 m_providerReads = 0;
    // What the author has written to the agent and not sent: the panel goes with its section,
    // the unsent message stays for the next time it is shown.
    QString m_draft;
};

} // namespace morvane
