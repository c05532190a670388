// Where the book's own word list is kept: a file of the working folder holding the words in the
// order they were added (see WorkspaceDictionaryStore for the one that exists).
#pragma once

#include "features/project/application/project_file_store.h"

#include <QStringList>

namespace morvane {

using ProjectDictionaryStore = ProjectFile<QStringList>;

} // namespace morvane
