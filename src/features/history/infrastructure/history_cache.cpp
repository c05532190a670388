#include "features/history/infrastructure/history_cache.h"

#include "core/base/log.h"
#include "core/io/atomic_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace morvane::history {
namespace {

// Raised whenever the words or the chapter changes of a snapshot come to be counted otherwise:
// records counted the old way are then counted again.
constexpr int kCountingVersion = 1;

QString keptHistoryPath(const QString &folder)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    QString projectId;
    QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (manifest.open(QIODevice::ReadOnly)) {
        if (const std::optional<Json> parsed = json::parse(manifest.readAll());
            parsed && parsed->is_object())
            projectId = json::stringOr(*parsed, "projectId");
    }
    // The id comes from the project file: the name is its digest, never the id itself.
    const QByteArray name = QCryptographicHash::hash(projectId.toUtf8(), QCryptographicHash::Sha256)
                                .toHex();
    return base + QStringLiteral("/history/") + QString::fromLatin1(name) + QStringLiteral(".json");
}

void keepHistory(const QString &folder, const Json &records)
{
    const QString path = keptHistoryPath(folder);
    if (path.isEmpty() || records.empty())
        return;
    Json kept = Json::object();
    kept["schemaVersion"] = 1;
    kept["countingVersion"] = kCountingVersion;
    kept["snapshots"] = records;
    try {
        if (QDir().mkpath(QFileInfo(path).absolutePath()))
            replaceFileWithoutSync(path, json::toCompactText(kept));
    } catch (const FileWriteException &error) {
        qCWarning(lcHistory).noquote() << "Подсчёт истории не сохранён: " << error.message();
    }
}

} // namespace

std::optional<Json> readKeptHistory(const QString &folder)
{
    const QString path = keptHistoryPath(folder);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Json> kept = json::parse(file.readAll());
    if (!kept || !kept->is_object() || json::intOr(*kept, "schemaVersion", 0) != 1
        || json::intOr(*kept, "countingVersion", 0) != kCountingVersion)
        return std::nullopt;
    const auto snapshots = kept->find("snapshots");
    if (snapshots == kept->end() || !snapshots->is_array())
        return std::nullopt;
    return *snapshots;
}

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
    keepHistory(folder, records);
}

} // namespace morvane::history
