#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"

#include "core/base/background.h"
#include "core/io/atomic_file.h"
#include "core/model/project_json.h"

#include <QDir>
#include <QFile>

namespace morvane {
namespace {

constexpr int kSchemaVersion = 1;

[[noreturn]] void unreadable(const QString &reason)
{
    throw ProjectDictionaryException(
        QStringLiteral("Не удалось прочитать словарь проекта (content/dictionary.json): ")
        + reason);
}

} // namespace

WorkspaceDictionaryStore::WorkspaceDictionaryStore(QString filePath)
    : m_filePath(std::move(filePath))
{ }

std::unique_ptr<WorkspaceDictionaryStore> createWorkspaceDictionaryStore(
    const QString &projectFolder)
{
    if (projectFolder.isEmpty())
        return nullptr;
    return std::make_unique<WorkspaceDictionaryStore>(
        QDir(projectFolder).filePath(QLatin1String(WorkspaceDictionaryStore::kRelativePath)));
}

QFuture<QStringList> WorkspaceDictionaryStore::load() const
{
    return runWorker(
        QStringLiteral("morvane-dictionary-load"), [path = m_filePath] { return readFile(path); });
}

QFuture<void> WorkspaceDictionaryStore::save(const QStringList &words) const
{
    return runWorker(QStringLiteral("morvane-dictionary-save"),
        [path = m_filePath, words] { writeFile(path, words); });
}

QStringList WorkspaceDictionaryStore::readFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        unreadable(QStringLiteral("файл недоступен для чтения."));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        unreadable(QStringLiteral("файл недоступен для чтения."));

    const std::optional<Json> document = json::parse(bytes);
    if (!document || !document->is_object())
        unreadable(QStringLiteral("файл повреждён."));
    const std::optional<qint64> version = json::optionalInt(*document, "schemaVersion");
    if (version != kSchemaVersion) {
        unreadable(version ? QStringLiteral("версия словаря %1 не поддерживается.").arg(*version)
                           : QStringLiteral("у файла нет версии."));
    }
    const auto words = document->find("words");
    if (words == document->end() || !words->is_array())
        unreadable(QStringLiteral("в файле нет списка слов."));

    QStringList result;
    for (const Json &word : *words) {
        if (word.is_string())
            result.append(json::toQString(word.get<std::string>()));
    }
    return result;
}

void WorkspaceDictionaryStore::writeFile(const QString &filePath, const QStringList &words)
{
    Json document = Json::object();
    document["schemaVersion"] = kSchemaVersion;
    document["words"] = json::fromStringList(words);
    writeFileAtomically(filePath, json::toProjectText(document));
}

} // namespace morvane
