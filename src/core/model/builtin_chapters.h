// The two chapters the application ships with: the blank first chapter of a new project and the
// sample chapter shown when the workspace opens without a project.
#pragma once

#include "core/model/morvane_document.h"

namespace morvane {

// The first chapter of a new project; `suffix` is the project's creation suffix.
MorvaneDocument blankChapter(const QString &suffix);

const MorvaneDocument &sampleChapter();

} // namespace morvane
