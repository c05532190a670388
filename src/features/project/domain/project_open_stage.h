// The stages of bringing a project to the screen, in the order they are passed.
#pragma once

namespace morvane {

enum class ProjectOpenStage { file, chapters, pages };

} // namespace morvane
