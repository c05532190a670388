// How far the open chapter is from being safe in the project file; drives the title-bar save
// indicator.
#pragma once

namespace morvane {

enum class SaveStatus { saved, pending, saving, failed };

} // namespace morvane
