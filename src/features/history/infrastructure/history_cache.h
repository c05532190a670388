// "meta/history-cache.json": the snapshot records of one opened working folder, so that a
// listing measures only the commits it has not seen. It never enters the history or the project
// file; a broken or foreign cache is ignored and rebuilt, a failed write is ignored.
#pragma once

#include "core/model/project_json.h"

#include <QString>

#include <optional>

namespace morvane::history {

QString historyCachePath(const QString &folder);

// The cached snapshot records, newest first; none when the file is missing or not a cache of
// this form.
std::optional<Json> readHistoryCache(const QString &folder);

// Writes the records (a JSON list, newest first), or deletes the file when there are none.
void writeHistoryCache(const QString &folder, const Json &records);

} // namespace morvane::history
