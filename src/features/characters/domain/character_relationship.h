// A directed relationship between two characters of the cast. The ends are not checked: they may
// name characters that are gone.
#pragma once

#include "core/text/utc_time.h"

#include <QString>

#include <optional>

namespace morvane {

// decodeRelationship looks these up by name when a cast is read, and takes custom for a name it
// does not know. Renaming an entry in the name table therefore turns relationships saved under the
// old name into custom ones.
enum class RelationshipKind {
    family,
    friendship,
    conflict,
    love,
    dependence,
    power,
    secret,
    debt,
    distrust,
    mentorship,
    custom,
};
// A state whose name is unknown is read from the cast file as stable.
enum class RelationshipState { improving, stable, deteriorating };

const char *relationshipKindName(RelationshipKind kind);
std::optional<RelationshipKind> relationshipKindFromName(const QString &name);
const char *relationshipStateName(RelationshipState state);
std::optional<RelationshipState> relationshipStateFromName(const QString &name);

// A value without setters: an edit goes through copyWith, which builds a new object and leaves
// this one as it was.
class CharacterRelationship
{
public:
    CharacterRelationship(QString id, QString fromCharacterId, QString toCharacterId,
        RelationshipKind kind, RelationshipState state, QString description, bool hidden,
        UtcTime createdAt)
        : m_id(std::move(id))
        , m_fromCharacterId(std::move(fromCharacterId))
        , m_toCharacterId(std::move(toCharacterId))
        , m_kind(kind)
        , m_state(state)
        , m_description(std::move(description))
        , m_hidden(hidden)
        , m_createdAt(createdAt)
    { }

    // "rel-…".
    const QString &id() const { return m_id; }
    const QString &fromCharacterId() const { return m_fromCharacterId; }
    const QString &toCharacterId() const { return m_toCharacterId; }
    RelationshipKind kind() const { return m_kind; }
    RelationshipState state() const { return m_state; }
    const QString &description() const { return m_description; }
    bool hidden() const { return m_hidden; }
    UtcTime createdAt() const { return m_createdAt; }

    // The ends, the id and the creation time never change.
    CharacterRelationship copyWith(std::optional<RelationshipKind> kind,
        std::optional<RelationshipState> state, std::optional<QString> description,
        std::optional<bool> hidden) const
    {
        // An absent argument keeps the present value. An empty description is still a given value,
        // so passing an empty string clears the text, while std::nullopt leaves it alone.
        return CharacterRelationship(m_id, m_fromCharacterId, m_toCharacterId,
            kind.value_or(m_kind), state.value_or(m_state), description.value_or(m_description),
            hidden.value_or(m_hidden), m_createdAt);
    }

    // Direction does not count here: a relationship from A to B touches both A and B. The ids must
    // match exactly, case included.
    bool touches(const QString &characterId) const
    {
        return m_fromCharacterId == characterId || m_toCharacterId == characterId;
    }

    // Compares every field, the id and creation time included, so two relationships with the same
    // ends and kind but different ids are not equal.
    bool operator==(const CharacterRelationship &) const = default;

private:
    QString m_id;
    QString m_fromCharacterId;
    QString m_toCharacterId;
    RelationshipKind m_kind;
    RelationshipState m_state;
    QString m_description;
    bool m_hidden;
    UtcTime m_createdAt;
};

} // namespace morvane
