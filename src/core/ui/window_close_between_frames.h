// Closing a window for good on Wayland at a moment when none of its frames is outstanding. Qt
// 6.4's Wayland platform frees a window's frame callback without a lock in two places: on its
// frame thread, as the compositor answers that the frame was drawn, and on the window thread, as
// the window hides or goes. A window closed just as an answer came was freed twice, and the
// process aborted in libwayland. Qt hands a window its update request only once the answer to its
// last frame has been handled; a window that draws nothing more has nothing outstanding then.
#pragma once

#include "core/base/delivered_to.h"

#include <chrono>

class QWidget;

namespace morvane {

// How long a window waits for the answer to its last frame before it closes all the same: a
// compositor answers within a frame or two, but not for a window out of sight.
inline constexpr std::chrono::milliseconds kFrameAnswerPatience { 300 };

// Closes the top-level `window` as QWidget::close() does, and delivers what close() returned.
// On Wayland a shown window first stops drawing and taking the author's input, and closes in the
// moment Qt hands it its update request, or the answer to its last frame, come after Qt stopped
// waiting for it, shows it again; or once kFrameAnswerPatience has passed with no answer.
// Elsewhere, and a window not shown, it closes at once, before this returns. A window that refuses
// to close draws and takes input again.
Delivered<bool> closeBetweenFrames(QWidget &window);

} // namespace morvane
