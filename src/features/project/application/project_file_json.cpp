/*
 * Opens a project file in steps, each refusing what the next could not use: parsing, the top-level
 * object, the schema version, a required list. Each refusal is a ProjectFileUnreadable with its
 * reason.
 */
#include "features/project/application/project_file_json.h"

#include "features/project/application/project_file_store.h"

namespace morvane::project_file_json {

Json openObject(const QByteArray &bytes)
{
    QString error;
    std::optional<Json> file = json::parse(bytes, &error);
    if (!file)
        throw ProjectFileUnreadable(QStringLiteral("файл повреждён (%1).").arg(error));
    if (!file->is_object())
        throw ProjectFileUnreadable(QStringLiteral("в файле нет объекта."));
    return std::move(*file);
}

Json openVersioned(const QByteArray &bytes, qint64 schemaVersion)
{
    Json file = openObject(bytes);
    const std::optional<qint64> version = json::optionalInt(file, "schemaVersion");
    if (!version)
        throw ProjectFileUnreadable(QStringLiteral("у файла нет версии."));
    // Only the exact version passes: when 2 is expected, both 1 and 3 are refused.
    if (*version != schemaVersion)
        throw ProjectFileUnreadable(QStringLiteral("версия %1 не поддерживается.").arg(*version));
    return file;
}

const Json &requireList(const Json &file, const char *key)
{
    const auto list = file.find(key);
    if (list == file.end() || !list->is_array())
        throw ProjectFileUnreadable(QStringLiteral("в файле нет списка «%1».").arg(key));
    // The reference points into `file`, so it must not outlive it.
    return *list;
}

} // namespace morvane::project_file_json
