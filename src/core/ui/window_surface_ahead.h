// A window's first frame writes every pixel of a surface the system has just handed out: a page
// fault every few kilobytes, tens of milliseconds on some machines, all in the one turn that shows
// the window. Where the window is shown later (the program's main window, behind the splash while
// the book it was left with opens), its surface is made ahead at the size it will show at, and its
// pages are brought in a slice a turn, each turn short.
//
// Only where a hidden window's surface is the memory its first frame is drawn into: on X11 (with
// or without the server's shared memory, at any scale) and off screen. A Wayland window's surface
// is a buffer the compositor shares, whose size (its decorations) is settled only as the window
// is shown, and which Qt makes at the window's first paint: there nothing is made ahead.
#pragma once

#include "core/base/delivered_to.h"

class QWidget;

namespace morvane {

// Makes `window`'s native window and surface in the window's next turn, at its size then, and
// brings the surface's pages in over the turns after. Finished with true once they are in; with
// false, and a line in the log telling why, when nothing was made ahead: the platform makes the
// surface only as the window shows, the window was shown meanwhile, or its surface was made anew
// for another size (as it would have been). Nothing is drawn into the surface here.
Delivered<bool> readyWindowSurfaceAhead(QWidget &window);

} // namespace morvane
