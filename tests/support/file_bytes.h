// Whole-file reads and writes for test fixtures.
#pragma once

#include <QByteArray>
#include <QString>

namespace morvane::test {

// The file's bytes, or "<missing>" when it cannot be read.
QByteArray readFileBytes(const QString &path);

// Writes `bytes` as the whole file, creating missing parent folders; false on failure.
bool writeFileBytes(const QString &path, const QByteArray &bytes);

} // namespace morvane::test
