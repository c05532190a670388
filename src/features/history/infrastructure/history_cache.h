// "meta/history-cache.json": the snapshot records of one opened working folder, so that a
// listing measures only the commits it has not seen. It never enters the history or the project
// file; a broken or foreign cache is ignored and rebuilt, a failed write is ignored. A copy kept
// for the user outlives the working folder.
#pragma once

#include "core/model/project_json.h"

#include <QString>

#include <optional>

namespace morvane::history {

QString historyCachePath(const QString &folder);

// The cached snapshot records, newest first; none when the file is missing or not a cache of
// this form.
std::optional<Json> readHistoryCache(const QString &folder);

// Writes the records (a JSON list, newest first), or deletes the file when there are none; the
// records are kept for the user as well (below).
void writeHistoryCache(const QString &folder, const Json &records);

// The same records kept in the user's cache folder under the book's project id, so that a book
// opened again into a new working folder does not count its whole history again. A commit id
// names its whole content, so a record is right for any history that holds its commit: a kept
// file of another copy of the book only costs time. Each record is kept with a checksum, and
// only the records that still match theirs are read: a record changed since is counted again.
// None when there is no such file, or it is damaged or was counted by another way of counting.
// The caller still checks each record against its commit.
std::optional<Json> readKeptHistory(const QString &folder);

} // namespace morvane::history
