#include "features/ai/presentation/agent_section.h"

#include "core/base/delivered_to.h"
#include "core/base/disposal.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/agent_settings/domain/agent_settings.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/infrastructure/workspace_agent_controller_factory.h"
#include "features/ai/infrastructure/workspace_agent_session_store_io.h"
#include "features/ai/presentation/agent_composer.h"
#include "features/ai/presentation/agent_inspector.h"
#include "features/characters/application/characters_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/edits/application/edits_service.h"
#include "features/memory/application/book_memory.h"
#include "features/memory/infrastructure/workspace_memory_store_io.h"
#include "features/notes/application/notes_service.h"
#include "features/project/domain/error_text.h"
#include "features/project/domain/project_session.h"
#include "features/tasks/application/tasks_service.h"
#include "features/workspace/application/book_screen.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace morvane {
namespace {

const QString kAgent = QStringLiteral("agent");
const QString kNoAgentSettings = QStringLiteral("Настройки агента недоступны.");

QString providerName(const QString &providerId)
{
    return providerId == kGigaChatProviderId ? QStringLiteral("GigaChat")
                                             : QStringLiteral("DeepSeek");
}

// A run the author is in the middle of: a new chat would cut it off.
bool chatIsBusy(const AgentChatController &chat)
{
    const AgentRunStatus status = chat.run().status();
    return chat.isRunning() || status == AgentRunStatus::running
        || status == AgentRunStatus::waitingForConfirmation;
}

} // namespace

AgentSection::AgentSection(BookSectionContext &book, Services services, Inputs inputs)
    : m_book(book)
    , m_services(services)
    , m_inputs(std::move(inputs))
{
    if (!book.bookSession())
        return;
    if (auto store = createWorkspaceMemoryStore(book.project().workspacePath())) {
        book.showFileNotices(store->fileStore());
        m_memory = book.services().add(QStringLiteral("memory"),
            std::make_unique<BookMemory>(std::move(store), book.persistHook()));
    }
    // The panel is made anew once the event that changed the agent is over: the change may come
    // from a button of the panel being replaced.
    if (BookScreen *screen = book.screen())
        connect(this, &AgentSection::changed, this, [screen] { screen->refreshSection(kAgent); });
    if (AgentSettingsRepository *settings = m_inputs.settings) {
        connect(settings, &AgentSettingsRepository::changed, this, &AgentSection::readProvider);
        readProvider();
    }
}

AgentSection::~AgentSection()
{
    if (m_inputs.settings)
        disconnect(m_inputs.settings, nullptr, this, nullptr);
    disconnect(std::exchange(m_settingsAfterRun, {}));
    disposeAndRelease(m_chat);
    m_sessions.reset();
}

std::optional<BookSection::Panel> AgentSection::panel() const
{
    return Panel { .id = kAgent,
        .icon = kAgent,
        .label = QStringLiteral("Агент"),
        .railPlace = 20,
        .enabled = m_book.bookSession() != nullptr,
        .opensOnRestore = true };
}

void AgentSection::panelOpened()
{
    ensureChat(false);
}

bool AgentSection::holdsText() const
{
    return m_chat && chatIsBusy(*m_chat);
}

QWidget *AgentSection::makePanelContent()
{
    if (!m_book.bookSession())
        return nullptr;
    if (AgentChatController *chat = m_chat.get()) {
        auto *inspector
            = new AgentInspector(*chat, [this](const QString &editId) { showCorrection(editId); });
        QPlainTextEdit *field = inspector->composer()->field();
        field->setPlainText(m_draft);
        field->moveCursor(QTextCursor::End);
        connect(field, &QPlainTextEdit::textChanged, this,
            [this, field] { m_draft = field->toPlainText(); });
        return inspector;
    }
    const QPointer<AgentSection> self(this);
    const bool readingKey = m_starting && m_inputs.settings && m_inputs.settings->isReadingKey();
    return new AgentInspectorPlaceholder({ m_starting, m_startError, m_providerName,
        [self] {
            if (self)
                self->openSettingsAndRetry();
        },
        [self] {
            if (self)
                self->ensureChat(true);
        },
        readingKey });
}

void AgentSection::readProvider()
{
    const QPointer<AgentSection> self(this);
    // Only the provider: the name never waits for the secret service, nor puts its prompt up.
    // Reads overtaken by a later one (the settings changed meanwhile) give way to it.
    const quint64 read = ++m_providerReads;
    deliveredTo(this, m_inputs.settings->loadWithoutKey())
        .andThen([self, read](const AgentSettings &settings) {
            if (!self || read != self->m_providerReads)
                return;
            const QString name = providerName(settings.providerId());
            if (name == self->m_providerName)
                return;
            self->m_providerName = name;
            if (!self->m_chat && self->m_book.screen())
                self->m_book.screen()->refreshSection(kAgent);
        });
}

void AgentSection::focusOnCharacter(const QString &characterId)
{
    m_focus = characterId;
    if (m_chat)
        m_chat->focusOnCharacter(m_focus);
    if (BookScreen *screen = m_book.screen(); screen && panel()->enabled)
        screen->openSection(kAgent);
    if (!m_chat)
        ensureChat(false);
}

void AgentSection::ensureChat(bool force)
{
    // A run the author is in the middle of is never cut off with its conversation: it goes on
    // with what it started with, and the chat takes the settings as they are once it is over.
    if (force && m_chat && chatIsBusy(*m_chat)) {
        followRunForSettings();
        return;
    }
    if ((m_chat && !force) || m_starting || !m_book.bookSession() || !m_services.edits
        || !m_services.notes || !m_services.tasks)
        return;
    // The widgets showing the old chat go with the notice below, before the chat itself.
    const std::shared_ptr<AgentChatController> dropped = std::exchange(m_chat, nullptr);
    disconnect(std::exchange(m_settingsAfterRun, {}));
    m_sessions.reset();
    m_starting = true;
    m_startError.reset();
    emit changed();
    if (dropped)
        dropped->dispose();

    AgentSettingsRepository *settings = m_inputs.settings;
    if (!settings) {
        m_startError = kNoAgentSettings;
        finishStart();
        return;
    }
    if (!m_settingsFollowed) {
        m_settingsFollowed = true;
        connect(
            settings, &AgentSettingsRepository::changed, this, &AgentSection::onSettingsChanged);
    }

    deliveredTo(this, WorkspaceAgentControllerFactory(factoryInputs()).create())
        .andThen([this](QFuture<WorkspaceAgentChat> made) {
            try {
                WorkspaceAgentChat chat = made.result();
                if (chat.sessionStore)
                    m_book.showFileNotices(chat.sessionStore->fileStore());
                chat.controller->focusOnCharacter(m_focus);
                m_chat = std::move(chat.controller);
                m_sessions = std::move(chat.sessionStore);
            } catch (...) {
                m_startError = errorText(std::current_exception());
            }
            finishStart();
        });
}

WorkspaceAgentFactoryInputs AgentSection::factoryInputs()
{
    WorkspaceAgentFactoryInputs inputs;
    inputs.settings = m_inputs.settings;
    inputs.session = m_book.bookSession();
    inputs.repository = m_book.repository();
    // The agent's notes and tasks tools work on the book's own notes and tasks.
    inputs.notes = m_services.notes;
    inputs.edits = m_services.edits;
    inputs.tasks = m_services.tasks;
    const QPointer<WorkspacePagination> pagination(&m_book.pagination());
    inputs.pages
        = [pagination] { return pagination ? pagination->pageStructure() : QList<QStringList>(); };
    // The chapter the author sees is the agent's open chapter; one the agent opens is shown.
    inputs.unreadableChapterShown = [pagination]() -> std::optional<QString> {
        return pagination ? pagination->unreadableChapterShown() : std::nullopt;
    };
    BookSession *book = m_book.bookSession();
    inputs.openChapter = [pagination, book](const QString &chapterId) -> QFuture<bool> {
        // One that cannot be read is not opened, nor gone to behind the author's back.
        if (!pagination || book->outline().indexOf(chapterId) < 0
            || book->outline().isUnreadable(chapterId))
            return QtFuture::makeReadyFuture(false);
        return pagination->ensureChapterOpen(chapterId);
    };
    inputs.memory = m_memory;
    inputs.characters = m_services.characters;
    const QPointer<AgentSection> self(this);
    inputs.projectInfo = [self] {
        if (!self)
            return BookProjectInfo();
        const ProjectSession &project = self->m_book.project();
        return BookProjectInfo { project.title(), project.author() };
    };
    inputs.onPersisted = m_book.persistHook();
    inputs.runtime = m_inputs.runtime;
    return inputs;
}

void AgentSection::finishStart()
{
    const bool restart = std::exchange(m_restartWanted, false);
    m_starting = false;
    emit changed();
    if (restart)
        ensureChat(true);
}

void AgentSection::onSettingsChanged()
{
    if (m_starting) {
        m_restartWanted = true;
        return;
    }
    // Never started: the settings are read when it is.
    if (!m_chat && !m_startError)
        return;
    if (m_chat && chatIsBusy(*m_chat)) {
        // The run goes on with what it started with; the next one takes what was saved.
        followRunForSettings();
        return;
    }
    ensureChat(true);
}

void AgentSection::followRunForSettings()
{
    if (m_settingsAfterRun)
        return;
    m_settingsAfterRun = connect(m_chat.get(), &AgentChatController::changed, this,
        &AgentSection::takeSettingsOnceIdle, Qt::QueuedConnection);
}

void AgentSection::takeSettingsOnceIdle()
{
    // Queued: the chat is never changed inside its own signal.
    if (!m_settingsAfterRun || !m_chat || chatIsBusy(*m_chat))
        return;
    disconnect(std::exchange(m_settingsAfterRun, {}));
    // The chat keeps the conversation the author has just read; only its model changes.
    const QPointer<AgentChatController> chat(m_chat.get());
    deliveredTo(this, WorkspaceAgentControllerFactory(factoryInputs()).model())
        .andThen([this, chat](QFuture<AgentModelChoice> chosen) {
            if (!chat || chat != m_chat.get())
                return; // made anew meanwhile, with the settings as they are now
            std::optional<AgentModelChoice> choice;
            try {
                choice = chosen.result();
            } catch (...) {
                // The settings no longer make a chat (no key): the start says why.
                ensureChat(true);
                return;
            }
            if (chatIsBusy(*chat)) {
                followRunForSettings();
                return;
            }
            chat->useModel(std::move(choice->runtime), choice->model);
        });
}

void AgentSection::openSettingsAndRetry()
{
    if (!m_inputs.openSettings) {
        ensureChat(true);
        return;
    }
    // A save has made the chat already (the sheet completes only once the keyring has the key,
    // which may be long after), and the author may be talking to it by now.
    deliveredTo(this, m_inputs.openSettings()).andThen([this] { ensureChat(false); });
}

void AgentSection::showCorrection(const QString &editId)
{
    WorkspaceEditsService *edits = m_services.edits;
    if (!edits || !m_book.bookSession())
        return;
    const std::optional<AppliedEditPlace> place = edits->appliedEdit(editId);
    if (!place || place->blockIds.isEmpty())
        return;
    // The applied text, selected where it lies in one block; its block brought into view.
    const QPointer<BookSession> book(m_book.bookSession());
    const AppliedEditPlace shown = *place;
    // The keyboard goes with it: the author's next Ctrl+Z or letter is meant for the text shown,
    // not for the agent's panel the button was in.
    deliveredTo(this, m_book.pagination().revealBlock(shown.chapterId, shown.blockIds.constFirst()))
        .andThen([book, shown](bool revealed) {
            if (!revealed || !book)
                return;
            MorvaneEditorController *controller = book->documentController();
            if (!controller)
                return;
            if (shown.blockIds.size() == 1)
                controller->selectTextRange(shown.blockIds.constFirst(), shown.start, shown.end);
            else
                controller->selectTextRange(shown.blockIds.constFirst(), 0, 0);
            controller->requestFocus();
        });
}

} // namespace morvane
