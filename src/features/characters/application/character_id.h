// Ids of the cast's objects: a prefix, the time in microseconds in base 36, "-" and a secure
// random number in base 36, so that two ids made in the same microsecond still differ.
#pragma once

#include "core/text/ids.h"

#include <QString>

namespace morvane {

QString newCharacterId(const IdSources &sources = {});
QString newRelationshipId(const IdSources &sources = {});
QString newFactId(const IdSources &sources = {});
QString newCharacterCustomFieldId(const IdSources &sources = {});
QString newCharacterArcPointId(const IdSources &sources = {});
QString newCharacterImageId(const IdSources &sources = {});

} // namespace morvane
