// The sections of an open book as the program puts them together: which side panels and per-book
// services a book has, in the order they are made, each handed what it takes of those before it.
// A new side panel is its section and one line here.
#pragma once

#include "features/workspace/presentation/book_sections.h"

#include <QFuture>

#include <functional>
#include <memory>

namespace morvane {

class AgentSettings;
class AgentSettingsRepository;
class MorvaneAiRuntime;
class SpellEngine;

struct MorvaneBookSectionsInputs
{
    // Opens the spell engine off the UI thread; none for the installed Russian dictionary.
    std::function<QFuture<std::shared_ptr<SpellEngine>>()> spellEngine;
    // The author's agent settings, shared with the application; without them the agent does
    // not start. The command opens their sheet and completes when it closed.
    AgentSettingsRepository *agentSettings = nullptr;
    std::function<QFuture<void>()> openAgentSettings;
    // The agent's model runtime; the chosen provider's when empty.
    std::function<std::shared_ptr<MorvaneAiRuntime>(const AgentSettings &)> agentRuntime;
};

// What the screen of an open book is given to make its sections with (WorkspaceScreenInputs).
BookSectionsMaker morvaneBookSections(MorvaneBookSectionsInputs inputs = {});

} // namespace morvane
