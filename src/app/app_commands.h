// The registry of menu commands. The screen on top binds its handlers under itself as owner and
// unbinds them when it goes; the root state binds the application-level ones. A menu item is
// enabled exactly while its command has a handler.
#pragma once

#include <QFuture>
#include <QObject>

#include <array>
#include <functional>

namespace morvane {

enum class AppCommand {
    createProject,
    openProject,
    closeProject,
    saveProject,
    importWord,
    exportWord,
    exportPdf,
    printBook,
    openProjectSettings,
    openAgentSettings,
    openAbout,
    checkForUpdates,
};

// An asynchronous handler without arguments.
using AppCommandHandler = std::function<QFuture<void>()>;

// The screen handlers other than create and open; an omitted one is unbound. Designated
// initialisers name the ones a screen has: {.saveProject = ..., .printBook = ...}.
struct AppScreenHandlers
{
    AppCommandHandler closeProject = nullptr;
    AppCommandHandler saveProject = nullptr;
    AppCommandHandler importWord = nullptr;
    AppCommandHandler exportWord = nullptr;
    AppCommandHandler exportPdf = nullptr;
    AppCommandHandler printBook = nullptr;
    AppCommandHandler openProjectSettings = nullptr;
};

class AppCommands : public QObject
{
    Q_OBJECT

public:
    explicit AppCommands(QObject *parent = nullptr);

    // Replaces the screen owner and all nine screen handlers, whoever held them, and notifies.
    void bind(const QObject *owner, AppCommandHandler createProject, AppCommandHandler openProject,
        AppScreenHandlers handlers = {});
    // Clears the screen handlers only when `owner` is the one bound, so that a screen leaving
    // late cannot clear the handlers of the screen that replaced it.
    void unbind(const QObject *owner);

    void bindAgentSettings(const QObject *owner, AppCommandHandler handler);
    void bindAbout(const QObject *owner, AppCommandHandler handler);
    void bindCheckForUpdates(const QObject *owner, AppCommandHandler handler);
    void unbindAgentSettings(const QObject *owner);
    void unbindAbout(const QObject *owner);
    void unbindCheckForUpdates(const QObject *owner);

    const QObject *screenOwner() const { return m_screenOwner; }
    bool isBound(AppCommand command) const;

    // Runs the bound handler; with none bound, completes at once and does nothing.
    QFuture<void> run(AppCommand command);

    QFuture<void> createProject() { return run(AppCommand::createProject); }
    QFuture<void> openProject() { return run(AppCommand::openProject); }
    QFuture<void> closeProject() { return run(AppCommand::closeProject); }
    QFuture<void> saveProject() { return run(AppCommand::saveProject); }
    QFuture<void> importWord() { return run(AppCommand::importWord); }
    QFuture<void> exportWord() { return run(AppCommand::exportWord); }
    QFuture<void> exportPdf() { return run(AppCommand::exportPdf); }
    QFuture<void> printBook() { return run(AppCommand::printBook); }
    QFuture<void> openProjectSettings() { return run(AppCommand::openProjectSettings); }
    QFuture<void> openAgentSettings() { return run(AppCommand::openAgentSettings); }
    QFuture<void> openAbout() { return run(AppCommand::openAbout); }
    QFuture<void> checkForUpdates() { return run(AppCommand::checkForUpdates); }

signals:
    void changed();

private:
    static constexpr int kCommandCount = int(AppCommand::checkForUpdates) + 1;

    void bindApplication(AppCommand command, const QObject *owner, AppCommandHandler handler);
    void unbindApplication(AppCommand command, const QObject *owner);

    const QObject *m_screenOwner = nullptr;
    std::array<AppCommandHandler, kCommandCount> m_handlers;
    // Owners of the application-level commands; unused for the screen commands.
    std::array<const QObject *, kCommandCount> m_owners {};
};

} // namespace morvane
