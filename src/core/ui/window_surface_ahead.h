// A window's first frame writes every pixel of a surface the system has just handed out: a page
// fault every few kilobytes, tens of milliseconds on some machines, all in the one turn that shows
// the window. Where the window is shown later (the program's main window, behind the splash while
// the book it was left with opens), its surface is made ahead at the size it will show at, and its
// pages are brought in a slice a turn, each turn short.
#pragma once

#include "core/base/delivered_to.h"

class QWidget;

namespace morvane {

// Makes `window`'s native window and surface in the window's next turn, at its size then, and
// brings the surface's pages in over the turns after; finished once they are in, or when there is
// nothing more to do (the window shown meanwhile, or its surface made anew for another size, as it
// would have been). Nothing is drawn into the surface here.
Delivered<void> readyWindowSurfaceAhead(QWidget &window);

} // namespace morvane
