// The agent's 27 tools over the book's cast: reading dossiers, facts, relationships and mentions,
// and changing them through the characters service. Expected failures are thrown as
// ToolArgumentError or ToolStateError with a Russian message for the model; optional arguments
// given as null count as absent, and an argument of the wrong type is an argument error.
#pragma once

#include "features/ai/domain/morvane_tool.h"

#include <QList>

namespace morvane {

class CharactersService;

// In their fixed order; they hold the service, which must outlive them.
QList<MorvaneToolPointer> buildCharacterTools(CharactersService &service);

} // namespace morvane
