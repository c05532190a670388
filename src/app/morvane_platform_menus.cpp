/*
 * Fills a menu bar with the application's menus and keeps them in step with the command registry.
 * Command items run through the registry and are enabled only while their command is bound, which
 * is checked again each time the registry reports a change. Editing items bypass the registry and
 * go to whichever widget has the focus, while window items act on the window that holds the bar. A
 * build first removes what an earlier one left, so the bar can be filled again. The registry is
 * held by reference and has to outlive the menus.
 */
#include "app/morvane_platform_menus.h"

#include "app/app_commands.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace morvane {
namespace {

// Gives each command's menu item a fixed object name, so that it can be found without relying on
// its visible label. With no default case, a compiler that warns about switches can point out a
// newly added command that has no name here.
QString commandKey(AppCommand command)
{
    switch (command) {
    case AppCommand::createProject:
        return QStringLiteral("menu-create-project");
    case AppCommand::openProject:
        return QStringLiteral("menu-open-project");
    case AppCommand::closeProject:
        return QStringLiteral("menu-close-project");
    case AppCommand::saveProject:
        return QStringLiteral("menu-save-project");
    case AppCommand::importWord:
        return QStringLiteral("menu-import-word");
    case AppCommand::exportWord:
        return QStringLiteral("menu-export-word");
    case AppCommand::exportPdf:
        return QStringLiteral("menu-export-pdf");
    case AppCommand::printBook:
        return QStringLiteral("menu-print-book");
    case AppCommand::openProjectSettings:
        return QStringLiteral("menu-open-project-settings");
    case AppCommand::openAgentSettings:
        return QStringLiteral("menu-open-agent-settings");
    case AppCommand::openAbout:
        return QStringLiteral("menu-open-about");
    case AppCommand::checkForUpdates:
        return QStringLiteral("menu-check-for-updates");
    }
    // Reached only by a value outside the listed commands; the item then has an empty object name.
    return {};
}

// Adds one item tied to a registry command; with the default empty key sequence it has no
// shortcut. A disabled action does not trigger, so neither a click nor the shortcut runs an
// unbound command.
QAction *addCommand(QMenu &menu, AppCommands &commands, AppCommand command, const QString &label,
    const QKeySequence &shortcut = {})
{
    QAction *action = menu.addAction(label);
    action->setObjectName(commandKey(command));
    action->setShortcut(shortcut);
    const auto refresh
        = [action, &commands, command] { action->setEnabled(commands.isBound(command)); };
    // Run once by hand, because the signal only tells of later changes and the command may already
    // be bound or unbound now.
    refresh();
    // The action is the connection's context, so deleting the menu on a rebuild also ends the
    // refresh, and the captured pointer is never used after that.
    QObject::connect(&commands, &AppCommands::changed, action, refresh);
    // The menu does not wait for the handler; screens report their own failures.
    QObject::connect(
        action, &QAction::triggered, &commands, [&commands, command] { commands.run(command); });
    return action;
}

// Sends an editing intent to the focused widget: the slot of that name on a text field (undo,
// redo, cut, copy, paste, selectAll); with nothing able to take it, nothing happens.
QAction *addTextIntent(
    QMenu &menu, const QString &label, const char *slot, const QKeySequence &shortcut)
{
    QAction *action = menu.addAction(label);
    action->setShortcut(shortcut);
    // The lambda keeps the bare pointer to the slot name, so callers must pass text that lives as
    // long as the action, such as a string literal.
    QObject::connect(action, &QAction::triggered, action, [slot] {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            return;
        // The lookup needs the full signature: "undo" becomes "undo()". A widget without such a
        // method gives -1 and is passed over, where calling it by name regardless would make Qt
        // log a warning.
        const QByteArray signature = QByteArray(slot) + "()";
        if (focused->metaObject()->indexOfMethod(signature.constData()) >= 0)
            QMetaObject::invokeMethod(focused, slot);
    });
    return action;
}

void addApplicationMenu(QMenuBar &bar, AppCommands &commands)
{
    QMenu *menu = bar.addMenu(QStringLiteral("&Морвейн"));
    menu->setObjectName(QStringLiteral("menu-application"));
    QAction *updates = addCommand(
        *menu, commands, AppCommand::checkForUpdates, QStringLiteral("Проверить &обновления…"));
    QAction *separator = menu->addSeparator();
    // The whole group is left out while nothing can check for updates.
    const auto refresh = [updates, separator, &commands] {
        // The item hides together with its separator, so that no stray line is left at the top of
        // the menu above the quit item.
        const bool bound = commands.isBound(AppCommand::checkForUpdates);
        updates->setVisible(bound);
        separator->setVisible(bound);
    };
    refresh();
    QObject::connect(&commands, &AppCommands::changed, updates, refresh);

    QAction *quit = menu->addAction(QStringLiteral("&Выйти"));
    quit->setObjectName(QStringLiteral("menu-quit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // On macOS this role lets Qt move the item to the system's application menu.
    quit->setMenuRole(QAction::QuitRole);
    // Closing the windows first lets each of them finish its work (a pending save) on the way.
    QObject::connect(quit, &QAction::triggered, qApp, [] { QApplication::closeAllWindows(); });
}

void addFileMenu(QMenuBar &bar, AppCommands &commands)
{
    QMenu *menu = bar.addMenu(QStringLiteral("&Файл"));
    menu->setObjectName(QStringLiteral("menu-file"));
    addCommand(*menu, commands, AppCommand::createProject, QStringLiteral("&Новый проект"),
        QKeySequence(QStringLiteral("Ctrl+N")));
    addCommand(*menu, commands, AppCommand::openProject, QStringLiteral("&Открыть проект"),
        QKeySequence(QStringLiteral("Ctrl+O")));
    menu->addSeparator();
    addCommand(*menu, commands, AppCommand::closeProject, QStringLiteral("&Закрыть проект"),
        QKeySequence(QStringLiteral("Ctrl+W")));
    addCommand(*menu, commands, AppCommand::saveProject, QStringLiteral("&Сохранить"),
        QKeySequence(QStringLiteral("Ctrl+S")));
    addCommand(*menu, commands, AppCommand::importWord, QStringLiteral("&Импорт Word"));

    QMenu *exportMenu = menu->addMenu(QStringLiteral("&Экспорт"));
    exportMenu->setObjectName(QStringLiteral("menu-export"));
    addCommand(*exportMenu, commands, AppCommand::exportWord, QStringLiteral("&Word"));
    addCommand(*exportMenu, commands, AppCommand::exportPdf, QStringLiteral("&PDF"));
    // The submenu stays open to use while at least one export is bound: with Word bound and PDF
    // not, it opens and shows PDF disabled. The state is set on the submenu's own action, the
    // entry seen in the file menu.
    const auto refreshExport = [exportMenu, &commands] {
        exportMenu->menuAction()->setEnabled(
            commands.isBound(AppCommand::exportWord) || commands.isBound(AppCommand::exportPdf));
    };
    refreshExport();
    QObject::connect(&commands, &AppCommands::changed, exportMenu, refreshExport);

    addCommand(*menu, commands, AppCommand::printBook, QStringLiteral("&Печать"),
        QKeySequence(QStringLiteral("Ctrl+P")));
}

// These items need no registry, as the focused widget is looked up at the moment of triggering.
// Each label underlines a different letter, which is why the mark sits inside the words for cut
// and paste; a repeated letter would make the key ambiguous.
void addEditMenu(QMenuBar &bar)
{
    QMenu *menu = bar.addMenu(QStringLiteral("&Правка"));
    menu->setObjectName(QStringLiteral("menu-edit"));
    addTextIntent(
        *menu, QStringLiteral("&Отменить"), "undo", QKeySequence(QStringLiteral("Ctrl+Z")));
    addTextIntent(
        *menu, QStringLiteral("&Повторить"), "redo", QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    menu->addSeparator();
    addTextIntent(
        *menu, QStringLiteral("Вы&резать"), "cut", QKeySequence(QStringLiteral("Ctrl+X")));
    addTextIntent(
        *menu, QStringLiteral("&Копировать"), "copy", QKeySequence(QStringLiteral("Ctrl+C")));
    addTextIntent(
        *menu, QStringLiteral("Вст&авить"), "paste", QKeySequence(QStringLiteral("Ctrl+V")));
    menu->addSeparator();
    addTextIntent(*menu, QStringLiteral("&Выделить всё"), "selectAll",
        QKeySequence(QStringLiteral("Ctrl+A")));
}

void addSettingsMenu(QMenuBar &bar, AppCommands &commands)
{
    QMenu *menu = bar.addMenu(QStringLiteral("&Настройки"));
    menu->setObjectName(QStringLiteral("menu-settings"));
    addCommand(*menu, commands, AppCommand::openProjectSettings,
        QStringLiteral("Настройки &проекта"), QKeySequence(QStringLiteral("Ctrl+,")));
    addCommand(*menu, commands, AppCommand::openAgentSettings, QStringLiteral("Настройки &агента"));
}

void addWindowMenu(QMenuBar &bar)
{
    QMenu *menu = bar.addMenu(QStringLiteral("&Окно"));
    menu->setObjectName(QStringLiteral("menu-window"));
    // Taken once, at build time, so the bar must already sit in its window: for a widget without a
    // parent, window() returns the widget itself, and the items would then act on the bar.
    QWidget *window = bar.window();
    QAction *minimize = menu->addAction(QStringLiteral("&Свернуть"));
    QObject::connect(minimize, &QAction::triggered, window, [window] { window->showMinimized(); });
    QAction *zoom = menu->addAction(QStringLiteral("&Развернуть"));
    // The state is asked of the window at each trigger and not remembered here, so the toggle
    // stays right when the window was maximized by other means.
    QObject::connect(zoom, &QAction::triggered, window, [window] {
        if (window->isMaximized())
            window->showNormal();
        else
            window->showMaximized();
    });
    menu->addSeparator();
    QAction *fullScreen = menu->addAction(QStringLiteral("Во &весь экран"));
    // A standard key, so the actual combination follows the platform.
    fullScreen->setShortcut(QKeySequence::FullScreen);
    QObject::connect(fullScreen, &QAction::triggered, window, [window] {
        if (window->isFullScreen())
            window->showNormal();
        else
            window->showFullScreen();
    });
}

void addHelpMenu(QMenuBar &bar, AppCommands &commands)
{
    // The underlined letter is not the first one, because the edit menu already uses that letter
    // on the bar.
    QMenu *menu = bar.addMenu(QStringLiteral("Помо&щь"));
    menu->setObjectName(QStringLiteral("menu-help"));
    addCommand(*menu, commands, AppCommand::openAbout, QStringLiteral("&О программе"));
}

// F10 opens the first menu from wherever the keyboard is in the window, as on every desktop; Alt
// alone reaches the bar through the style, and Alt with a letter opens the menu it underlines.
void addMenuBarKey(QMenuBar &bar)
{
    // A shortcut's default context is its parent's window, so being a child of the bar is enough
    // for the key to work across that window.
    auto *key = new QShortcut(QKeySequence(Qt::Key_F10), &bar);
    key->setObjectName(QStringLiteral("menu-bar-key"));
    QObject::connect(key, &QShortcut::activated, &bar, [&bar] {
        for (QAction *menu : bar.actions()) {
            // Hidden or disabled entries and those without a menu are skipped; if none is left,
            // the key does nothing.
            if (menu->isVisible() && menu->isEnabled() && menu->menu()) {
                bar.setActiveAction(menu);
                return;
            }
        }
    });
}

} // namespace

// The order of the calls below is the order of the menus on the bar. Old menus are deleted at once
// and not on a later turn of the event loop, so a rebuild must not start from inside a handler of
// one of them.
void buildMorvanePlatformMenus(QMenuBar &bar, AppCommands &commands)
{
    bar.clear();
    // The menus of an earlier build are children of the bar; they go with their connections.
    qDeleteAll(bar.findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    // The old key has to go before a new one is made: with two shortcuts on F10, Qt reports an
    // ambiguous activation and the handler does not run.
    qDeleteAll(bar.findChildren<QShortcut *>(Qt::FindDirectChildrenOnly));
    addMenuBarKey(bar);
    addApplicationMenu(bar, commands);
    addFileMenu(bar, commands);
    addEditMenu(bar);
    addSettingsMenu(bar, commands);
    addWindowMenu(bar);
    addHelpMenu(bar, commands);
}

} // namespace morvane
