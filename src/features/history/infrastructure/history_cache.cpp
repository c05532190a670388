#include "features/history/infrastructure/history_cache.h"

#include "core/base/log.h"
#include "core/io/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace morvane::history {

QString historyCachePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("meta/history-cache.json"));
}

std::optional<Json> readHistoryCache(const QString &folder)
{
    QFile file(historyCachePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Json> cache = json::parse(file.readAll());
    if (!cache || !cache->is_object())
        return std::nullopt;
    const auto schema = cache->find("schemaVersion");
    const auto newest = cache->find("newestSha");
    const auto snapshots = cache->find("snapshots");
    if (schema == cache->end() || !schema->is_number() || *schema != 1 || newest == cache->end()
        || !newest->is_string() || snapshots == cache->end() || !snapshots->is_array())
        return std::nullopt;
    return *snapshots;
}

void writeHistoryCache(const QString &folder, const Json &records)
{
    const QString path = historyCachePath(folder);
    if (records.empty()) {
        QFile::remove(path);
        return;
    }
    Json cache = Json::object();
    cache["schemaVersion"] = 1;
    cache["newestSha"] = records.front().value("id", std::string());
    cache["snapshots"] = records;
    try {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return;
        writeFileAtomically(path, json::toCompactText(cache));
    } catch (const FileWriteException &error) {
        // The listing stands without the cache; the next one measures again.
        qCWarning(lcHistory).noquote() << "Кэш истории не записан: " << error.message();
    }
}

} // namespace morvane::history
