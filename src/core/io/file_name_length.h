// The file systems the program writes to (ext4, btrfs, xfs, tmpfs) hold a file name of at most
// 255 bytes of UTF-8, whatever the number of characters: Cyrillic takes two bytes a letter.
#pragma once

#include <QString>

namespace morvane {

inline constexpr int kMaxFileNameBytes = 255;

// Whether `name` (one path component) fits a file system's name limit.
bool fileNameFits(const QString &name);

// The longest start of `name` whose UTF-8 form takes at most `maxBytes`, cut between two
// characters as the reader sees them (never inside a surrogate pair or before a combining mark).
QString cutToUtf8Bytes(const QString &name, int maxBytes);

} // namespace morvane
