/*
 * Keeps one table of handlers indexed by command and filled along two paths. A screen swaps its
 * whole block of slots in one call under a single owner, while an application-level command has an
 * owner of its own. Either kind of release compares owners first, so a late one changes nothing.
 * Running a command and asking whether it is bound read the same table, and a change that takes
 * effect ends in changed(), so listeners can ask again.
 */
#include "app/app_commands.h"

namespace morvane {
namespace {

int slot(AppCommand command)
{
    return int(command);
}

} // namespace

AppCommands::AppCommands(QObject *parent)
    : QObject(parent)
{ }

// A handler left out arrives empty and still overwrites its slot, so nothing of the previous
// screen stays callable.
void AppCommands::bind(const QObject *owner, AppCommandHandler createProject,
    AppCommandHandler openProject, AppScreenHandlers handlers)
{
    m_screenOwner = owner;
    m_handlers[slot(AppCommand::createProject)] = std::move(createProject);
    m_handlers[slot(AppCommand::openProject)] = std::move(openProject);
    m_handlers[slot(AppCommand::closeProject)] = std::move(handlers.closeProject);
    m_handlers[slot(AppCommand::saveProject)] = std::move(handlers.saveProject);
    m_handlers[slot(AppCommand::importWord)] = std::move(handlers.importWord);
    m_handlers[slot(AppCommand::exportWord)] = std::move(handlers.exportWord);
    m_handlers[slot(AppCommand::exportPdf)] = std::move(handlers.exportPdf);
    m_handlers[slot(AppCommand::printBook)] = std::move(handlers.printBook);
    m_handlers[slot(AppCommand::openProjectSettings)] = std::move(handlers.openProjectSettings);
    emit changed();
}

void AppCommands::unbind(const QObject *owner)
{
    if (!owner || owner != m_screenOwner)
        return;
    m_screenOwner = nullptr;
    // Relies on the enum's order: the screen commands fill slots 0 to 8 and openProjectSettings is
    // the last of them. A new screen command has to go before it, or it would outlive its screen
    // here.
    for (int i = 0; i <= slot(AppCommand::openProjectSettings); ++i)
        m_handlers[i] = nullptr;
    emit changed();
}

void AppCommands::bindApplication(
    AppCommand command, const QObject *owner, AppCommandHandler handler)
{
    m_owners[slot(command)] = owner;
    m_handlers[slot(command)] = std::move(handler);
    emit changed();
}

void AppCommands::unbindApplication(AppCommand command, const QObject *owner)
{
    // A free slot has a null owner, which a null argument would otherwise match.
    if (!owner || m_owners[slot(command)] != owner)
        return;
    m_owners[slot(command)] = nullptr;
    m_handlers[slot(command)] = nullptr;
    emit changed();
}

void AppCommands::bindAgentSettings(const QObject *owner, AppCommandHandler handler)
{
    bindApplication(AppCommand::openAgentSettings, owner, std::move(handler));
}

void AppCommands::bindAbout(const QObject *owner, AppCommandHandler handler)
{
    bindApplication(AppCommand::openAbout, owner, std::move(handler));
}

void AppCommands::bindCheckForUpdates(const QObject *owner, AppCommandHandler handler)
{
    bindApplication(AppCommand::checkForUpdates, owner, std::move(handler));
}

void AppCommands::unbindAgentSettings(const QObject *owner)
{
    unbindApplication(AppCommand::openAgentSettings, owner);
}

void AppCommands::unbindAbout(const QObject *owner)
{
    unbindApplication(AppCommand::openAbout, owner);
}

void AppCommands::unbindCheckForUpdates(const QObject *owner)
{
    unbindApplication(AppCommand::checkForUpdates, owner);
}

bool AppCommands::isBound(AppCommand command) const
{
    return bool(m_handlers[slot(command)]);
}

QFuture<void> AppCommands::run(AppCommand command)
{
    // A copy: the handler may unbind (close the project) while it runs.
    const AppCommandHandler handler = m_handlers[slot(command)];
    if (!handler)
        return QtFuture::makeReadyFuture();
    return handler();
}

} // namespace morvane
