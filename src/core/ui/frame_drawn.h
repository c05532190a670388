// Waiting for a frame of a window to be drawn, for work that must come after what the author sees
// (the cover lifted once the book behind it was drawn). A window draws when Qt handles the update
// request of its top-level widget: the dirty widgets are painted and the result flushed to the
// screen in that one event.
#pragma once

#include "core/base/delivered_to.h"

#include <chrono>

class QWidget;

namespace morvane {

// Finished on `widget`'s thread once its window has handled its next update request, the frame
// drawn. A window that is not on screen draws nothing: the wait then ends in the next turn of the
// event loop. Cancelled when `widget` goes first.
Delivered<void> nextFrameDrawn(QWidget *widget);

// Finished on `widget`'s thread in a turn of the event loop after the one in which `widget` is
// next painted, so that work waiting on it never lengthens the turn that drew it (a window's first
// frame, shown as soon as the display server exposes it). A widget that is not painted within
// `patience` (a platform that never shows it) ends the wait then. Cancelled when `widget` goes
// first.
Delivered<void> turnAfterNextPaint(QWidget *widget, std::chrono::milliseconds patience);

} // namespace morvane
