// The window's menu bar, built from the command registry: each command item is enabled while its
// command has a handler and follows the registry as screens bind and unbind; the editing items
// act on the focused text field.
#pragma once

class QMenuBar;

namespace morvane {

class AppCommands;

// Fills `bar` (after clearing it) with the application, file, editing, settings, window and help
// menus. Every item bound to a command carries the object name "menu-" + the command in kebab
// case ("menu-create-project"). `commands` must outlive the bar.
void buildMorvanePlatformMenus(QMenuBar &bar, AppCommands &commands);

} // namespace morvane
