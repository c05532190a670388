/*
 * Checks only the form of an id, in either letter case; the length test makes an empty one fail.
 */
#include "features/history/domain/snapshot_id.h"

#include <algorithm>

namespace morvane {

bool isWellFormedSnapshotId(QStringView id)
{
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    return id.size() == kSnapshotIdLength && std::all_of(id.begin(), id.end(), isHex);
}

} // namespace morvane
