// Builds the agent chat of the open book from the author's agent settings: the model runtime of
// the chosen provider, the book context, the session store and every tool over the book. A
// factory is used once; what it hands the chat reads the session, the memory and the cast at the
// moment of the call, so the chat always sees the book as it stands.
#pragma once

#include "core/base/morvane_exception.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/application/book_tools.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class AgentSettings;
class AgentSettingsRepository;
class BookSession;
class CharactersService;
class ProjectRepository;
class WorkspaceAgentSessionStore;

// No key is stored; the text tells the author where to give one.
MORVANE_DECLARE_EXCEPTION(AgentNotConfiguredException, MorvaneException)

struct WorkspaceAgentFactoryInputs
{
    // Everything here but the optional ones must outlive the chat the factory makes.
    AgentSettingsRepository *settings = nullptr;
    BookSession *session = nullptr;
    ProjectRepository *repository = nullptr;
    NotesService *notes = nullptr;
    EditsService *edits = nullptr;
    TasksService *tasks = nullptr;
    // The open chapter's pages as the editor last laid them out, as block ids.
    std::function<QList<QStringList>()> pages;
    // The chapter on screen when it is one that cannot be read, gone to while the editor keeps
    // another: the agent's open chapter is the one the author sees. None when the editor's
    // chapter is on screen; without it, always the editor's.
    std::function<std::optional<QString>()> unreadableChapterShown;
    // Opens a chapter on screen, coming back to the editor's from one that cannot be read, and
    // yields whether it is open there; without it the session opens it.
    std::function<QFuture<bool>(const QString &chapterId)> openChapter;
    // Optional: without them there are no memory tools, no character tools and no focus card.
    BookMemory *memory = nullptr;
    CharactersService *characters = nullptr;
    std::function<BookProjectInfo()> projectInfo;
    // After every save of the chat's sessions.
    std::function<QFuture<void>()> onPersisted;
    // The provider's runtime; the configured one of the environment when empty.
    std::function<std::shared_ptr<MorvaneAiRuntime>(const AgentSettings &)> runtime;
};

// The model the settings choose and the runtime of its provider.
struct AgentModelChoice
{
    std::shared_ptr<MorvaneAiRuntime> runtime;
    ModelDescriptor model;
};

struct WorkspaceAgentChat
{
    std::shared_ptr<AgentChatController> controller;
    // None without a working folder.
    std::shared_ptr<WorkspaceAgentSessionStore> sessionStore;
};

class WorkspaceAgentControllerFactory
{
public:
    explicit WorkspaceAgentControllerFactory(WorkspaceAgentFactoryInputs inputs);

    // Fails with AgentNotConfiguredException when the key is blank, and with whatever the
    // settings, the skill or a service address setting fail with. The chat's sessions are being
    // restored when it arrives.
    QFuture<WorkspaceAgentChat> create();
    // The model and runtime of the settings as they stand, for a chat that keeps its
    // conversation; fails as create() does.
    QFuture<AgentModelChoice> model();

private:
    std::shared_ptr<const WorkspaceAgentFactoryInputs> m_inputs;
};

// The model of the settings: the catalogue's entry, else a description of a model the catalogue
// does not know (one from the provider's live list).
ModelDescriptor agentModelFor(const AgentSettings &settings);

// Every chapter in outline order as the agent reads it: the open one as its editor holds it now,
// the others as stored, read on a worker one after another. A chapter that cannot be read is
// listed with its title and why (BookContextChapter::unreadableReason), and the others are read;
// any other failure fails the whole read.
QFuture<QList<BookContextChapter>> loadAgentChapters(
    BookSession &session, ProjectRepository &repository);

// The card put before the author's text while the agent is focused on a character; none for a
// character the cast does not know.
std::optional<AgentCharacterContext> characterFocusCard(
    const CharactersService &characters, const QString &characterId);

} // namespace morvane
