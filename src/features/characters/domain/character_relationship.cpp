/*
 * Translates relationship kinds and states to text names and back, with one table per enum serving
 * both directions.
 */
#include "features/characters/domain/character_relationship.h"

#include "core/model/enum_names.h"

namespace morvane {
namespace {

// The names stand in the order of RelationshipKind's enumerators, family first and custom last,
// eleven on both sides; a new kind needs its name at the matching place.
constexpr std::array<const char *, 11> kKindNames { "family", "friendship", "conflict", "love",
    "dependence", "power", "secret", "debt", "distrust", "mentorship", "custom" };
constexpr std::array<const char *, 3> kStateNames { "improving", "stable", "deteriorating" };

} // namespace

const char *relationshipKindName(RelationshipKind kind)
{
    return enumName(kKindNames, kind);
}

std::optional<RelationshipKind> relationshipKindFromName(const QString &name)
{
    return enumFromName<RelationshipKind>(kKindNames, name.toStdString());
}

const char *relationshipStateName(RelationshipState state)
{
    return enumName(kStateNames, state);
}

std::optional<RelationshipState> relationshipStateFromName(const QString &name)
{
    return enumFromName<RelationshipState>(kStateNames, name.toStdString());
}

} // namespace morvane
