// A section of an open book by its type, for the tests and benchmarks that look into what the
// program's composition made; the program itself hands each section what it needs and looks none
// up.
#pragma once

#include "features/workspace/application/book_section.h"
#include "features/workspace/presentation/workspace_screen_state.h"

namespace morvane::test {

// None when the book has no such section.
template <typename Section> Section *section(const WorkspaceScreenState &state)
{
    for (BookSection *each : state.sections().all()) {
        if (auto *found = dynamic_cast<Section *>(each))
            return found;
    }
    return nullptr;
}

} // namespace morvane::test
