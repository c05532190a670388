/*
 * Makes the ids of the cast's objects by handing a prefix to one shared generator, so the kind of
 * an object shows in its id: "char-" for a character, "rel-" for a relationship.
 */
#include "features/characters/application/character_id.h"

namespace morvane {

QString newCharacterId(const IdSources &sources)
{
    return newTypedId(u"char-", sources);
}

QString newRelationshipId(const IdSources &sources)
{
    return newTypedId(u"rel-", sources);
}

QString newFactId(const IdSources &sources)
{
    return newTypedId(u"fact-", sources);
}

QString newCharacterCustomFieldId(const IdSources &sources)
{
    return newTypedId(u"field-", sources);
}

QString newCharacterArcPointId(const IdSources &sources)
{
    return newTypedId(u"arc-", sources);
}

QString newCharacterImageId(const IdSources &sources)
{
    return newTypedId(u"img-", sources);
}

} // namespace morvane
