// The form of a snapshot id as it arrives from outside (the panel, the agent): exactly 40
// hexadecimal digits, the full id of a commit.
#pragma once

#include <QStringView>

namespace morvane {

inline constexpr qsizetype kSnapshotIdLength = 40;

bool isWellFormedSnapshotId(QStringView id);

} // namespace morvane
