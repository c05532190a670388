// The agent's section of the side panel: the dialogue once the agent's chat is there, the
// placeholder while it starts or when it could not, and a correction shown in the text.
#include "features/workspace/presentation/workspace_screen.h"

#include "core/base/delivered_to.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/agent_settings/domain/agent_settings.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/presentation/agent_composer.h"
#include "features/ai/presentation/agent_inspector.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/edits/application/edits_service.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace morvane {
namespace {

const QString kAgentSectionId = QStringLiteral("agent");

QString providerName(const QString &providerId)
{
    return providerId == kGigaChatProviderId ? QStringLiteral("GigaChat") : QStringLiteral("DeepSeek");
}

} // namespace

void WorkspaceScreen::focusAgentOnCharacter(const QString &characterId)
{
    m_state->focusAgentOnCharacter(characterId);
    if (m_sections.contains(kAgentSectionId))
        openSection(kAgentSectionId);
    if (!m_state->agentChat())
        m_state->ensureAgentChat(false);
}

void WorkspaceScreen::installAgentSection()
{
    if (!m_state->bookSession())
        return;
    installSection(kAgentSectionId,
        { .icon = QStringLiteral("agent"),
            .label = QStringLiteral("Агент"),
            .content = [this] { return makeAgentSectionContent(); },
            .opened = [this] { m_state->ensureAgentChat(false); } });
    // The panel is made anew once the event that changed the agent is over: the change may come
    // from a button of the panel being replaced.
    connect(this, &WorkspaceScreen::agentStateChanged, this, &WorkspaceScreen::scheduleAgentSectionRefresh);
    if (AgentSettingsRepository *settings = m_state->inputs().agentSettings) {
        connect(settings, &AgentSettingsRepository::changed, this, &WorkspaceScreen::readAgentProvider);
        readAgentProvider();
    }
}

void WorkspaceScreen::scheduleAgentSectionRefresh()
{
    if (m_agentSectionRefreshScheduled)
        return;
    m_agentSectionRefreshScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_agentSectionRefreshScheduled = false;
            if (openSectionId() == kAgentSectionId)
                refreshSideSection();
        },
        Qt::QueuedConnection);
}

void WorkspaceScreen::readAgentProvider()
{
    const QPointer<WorkspaceScreen> screen(this);
    deliveredTo(this, m_state->inputs().agentSettings->load())
        .andThen([screen](const AgentSettings &settings) {
            if (!screen)
                return;
            const QString name = providerName(settings.providerId());
            if (name == screen->m_agentProviderName)
                return;
            screen->m_agentProviderName = name;
            if (!screen->state().agentChat())
                screen->scheduleAgentSectionRefresh();
        });
}

QWidget *WorkspaceScreen::makeAgentSectionContent()
{
    if (AgentChatController *chat = m_state->agentChat()) {
        auto *inspector = new AgentInspector(*chat, [this](const QString &editId) { showAgentCorrection(editId); });
        QPlainTextEdit *field = inspector->composer()->field();
        field->setPlainText(m_agentDraft);
        field->moveCursor(QTextCursor::End);
        connect(field, &QPlainTextEdit::textChanged, this,
                [this, field] { m_agentDraft = field->toPlainText(); });
        return inspector;
    }
    const QPointer<WorkspaceScreen> screen(this);
    return new AgentInspectorPlaceholder(
        { m_state->isAgentStarting(), m_state->agentStartError(), m_agentProviderName,
            [screen] {
                if (screen)
                    screen->state().openAgentSettingsAndRetry();
            },
            [screen] {
                if (screen)
                    screen->state().ensureAgentChat(true);
            } });
}

void WorkspaceScreen::showAgentCorrection(const QString &editId)
{
    if (!m_state->editsService() || !m_state->bookSession())
        return;
    const std::optional<AppliedEditPlace> place = m_state->editsService()->appliedEdit(editId);
    if (!place || place->blockIds.isEmpty())
        return;
    // The applied text, selected where it lies in one block; its block brought into view.
    const QPointer<BookSession> book(m_state->bookSession());
    const AppliedEditPlace shown = *place;
    // The keyboard goes with it: the author's next Ctrl+Z or letter is meant for the text shown,
    // not for the agent's panel the button was in.
    deliveredTo(
        this, m_state->pagination().revealBlock(shown.chapterId, shown.blockIds.constFirst()))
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
