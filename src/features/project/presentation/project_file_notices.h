// Where the author hears that a file of the book had to be set aside: the screen that creates a
// file store hands it here once, with a widget of its window.
#pragma once

class QWidget;

namespace morvane {

class ProjectFileStore;

// Each notice of `store` becomes a 4-second notice over `window`'s window, for as long as both
// live.
void showProjectFileNotices(const ProjectFileStore &store, QWidget *window);

} // namespace morvane
