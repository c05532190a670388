// Shows the folder that holds a project file in the system's file browser.
#pragma once

#include <QString>

namespace morvane {

// Nothing happens for a path without a folder part ("novel.mrv", "/novel.mrv"). Answers whether
// the file browser accepted the request.
bool openContainingFolder(const QString &filePath);

} // namespace morvane
