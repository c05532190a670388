// What the project settings sheet gives back when the author saves: the per-book settings that
// travel inside the project file.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/page_setup.h"
#include "features/project/domain/project_cover_change.h"

#include <QString>

namespace morvane {

struct ProjectSettings
{
    QString title;
    QString author;
    PageSetup pageSetup;
    DocumentAppearance appearance;
    ProjectCoverChange coverChange;
};

} // namespace morvane
