/*
 * Each publishing method builds a full new title value from its arguments and the parts it keeps,
 * then passes it through setValue(), which alone emits changed(). The history callbacks live
 * beside that value and are tied to an owner.
 */
#include "app/morvane_window_title_controller.h"

namespace morvane {

MorvaneWindowTitleController::MorvaneWindowTitleController(QObject *parent)
    : QObject(parent)
{ }

void MorvaneWindowTitleController::setValue(MorvaneWindowTitle value)
{
    if (value == m_value)
        return;
    m_value = std::move(value);
    emit changed();
}

void MorvaneWindowTitleController::showLauncher()
{
    // The actions go first, so listeners to changed() already find none bound.
    m_historyOwner = nullptr;
    m_openHistory = nullptr;
    m_markMilestone = nullptr;
    setValue(MorvaneWindowTitle::launcher());
}

void MorvaneWindowTitleController::showProject(const QString &title,
    const std::optional<QString> &chapterTitle, const std::optional<QString> &pageTitle)
{
    setValue({ title, chapterTitle, pageTitle, m_value.saveIndicator(), m_value.savedAt() });
}

void MorvaneWindowTitleController::updateSaveIndicator(
    MorvaneSaveIndicator indicator, const std::optional<QDateTime> &savedAt)
{
    setValue({ m_value.title(), m_value.chapterTitle(), m_value.pageTitle(), indicator,
        savedAt ? savedAt : m_value.savedAt() });
}

void MorvaneWindowTitleController::bindHistoryActions(
    const QObject *owner, std::function<void()> openHistory, std::function<void()> markMilestone)
{
    m_historyOwner = owner;
    m_openHistory = std::move(openHistory);
    m_markMilestone = std::move(markMilestone);
}

void MorvaneWindowTitleController::unbindHistoryActions(const QObject *owner)
{
    // Screens may overlap: if A binds, then B binds, A's late unbinding must not drop B's actions.
    if (!owner || owner != m_historyOwner)
        return;
    m_historyOwner = nullptr;
    m_openHistory = nullptr;
    m_markMilestone = nullptr;
}

void MorvaneWindowTitleController::requestHistory()
{
    // Does nothing while no action is bound.
    if (m_openHistory)
        m_openHistory();
}

void MorvaneWindowTitleController::requestMarkMilestone()
{
    if (m_markMilestone)
        m_markMilestone();
}

} // namespace morvane
