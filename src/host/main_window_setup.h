// Sets up the program's main window: light look, white background, 900 x 640 minimum,
// 1440 x 900 centred on the screen. The application layer puts its content in afterwards.
#pragma once

class QMainWindow;

namespace morvane {

inline constexpr int kMainWindowMinimumWidth = 900;
inline constexpr int kMainWindowMinimumHeight = 640;
inline constexpr int kMainWindowWidth = 1440;
inline constexpr int kMainWindowHeight = 900;

void setUpMainWindow(QMainWindow &window);

} // namespace morvane
