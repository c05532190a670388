// Creating a project was refused before anything was written ("Введите название проекта.").
#pragma once

#include "core/base/morvane_exception.h"

namespace morvane {

MORVANE_DECLARE_EXCEPTION(ProjectCreationException, MorvaneException)

} // namespace morvane
