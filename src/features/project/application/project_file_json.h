// The envelope most JSON files of the working folder share, {"schemaVersion": N, ...}, read the
// way ProjectFileFormat readers need: whatever is not that envelope throws ProjectFileUnreadable.
#pragma once

#include "core/model/project_json.h"

#include <QByteArray>

namespace morvane::project_file_json {

// The top-level object of `bytes`, which must be JSON and an object; its version is not looked at.
Json openObject(const QByteArray &bytes);
// The top-level object of `bytes`, which must be JSON, an object, and carry `schemaVersion`.
Json openVersioned(const QByteArray &bytes, qint64 schemaVersion);
// The array under `key` of `file`; throws when it is missing or of another type.
const Json &requireList(const Json &file, const char *key);

} // namespace morvane::project_file_json
