// Why a project is being brought up: the curtain and the log word it differently.
#pragma once

namespace morvane {

enum class ProjectOpenIntent { open, create };

} // namespace morvane
