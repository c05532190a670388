#include "features/history/infrastructure/history_cache.h"

#include "core/base/content_digest.h"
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
// The form of the user's copy; 2 gave each record its checksum.
constexpr int kKeptSchema = 2;

// A record's checksum binds its counts to its commit: a record changed after it was written (the
// user's cache folder is anyone's to edit, and a disk may damage it), or put under another
// commit, no longer matches and is counted again.
std::string checksumOf(const Json &record)
{
    return ContentDigest()
        .add(QByteArrayView("morvane-history-record"))
        .add(qint64(kCountingVersion))
        .add(json::toCompactText(record))
        .result()
        .toHex()
        .toStdString();
}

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
    Json checked = Json::array();
    for (const Json &record : records) {
        Json copy = record;
        copy["checksum"] = checksumOf(record);
        checked.push_back(std::move(copy));
    }
    Json kept = Json::object();
    kept["schemaVersion"] = kKeptSchema;
    kept["countingVersion"] = kCountingVersion;
    kept["snapshots"] = std::move(checked);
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
    if (!kept || !kept->is_object() || json::intOr(*kept, "schemaVersion", 0) != kKeptSchema
        || json::intOr(*kept, "countingVersion", 0) != kCountingVersion)
        return std::nullopt;
    const auto snapshots = kept->find("snapshots");
    if (snapshots == kept->end() || !snapshots->is_array())
        return std::nullopt;
    Json records = Json::array();
    for (const Json &record : *snapshots) {
        if (!record.is_object())
            continue;
        const auto checksum = record.find("checksum");
        if (checksum == record.end() || !checksum->is_string())
            continue;
        Json unchecked = record;
        unchecked.erase("checksum");
        if (checksumOf(unchecked) == checksum->get<std::string>())
            records.push_back(std::move(unchecked));
    }
    return records;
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
