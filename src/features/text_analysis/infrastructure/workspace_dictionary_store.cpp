/*
 * Turns the word list into the bytes of the dictionary file and back, and hands both functions to
 * the generic project file store through format(). Schema version and list key must match in
 * read() and write(), or a saved file could not be loaded again.
 */
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"

#include "core/text/white_space.h"
#include "features/project/application/project_file_json.h"

namespace morvane {
namespace {

constexpr int kSchemaVersion = 1;

} // namespace

ProjectFileFormat<QStringList> WorkspaceDictionaryStore::format()
{
    return { QLatin1String(kRelativePath), &read, &write };
}

QStringList WorkspaceDictionaryStore::read(const QByteArray &bytes)
{
    const Json file = project_file_json::openVersioned(bytes, kSchemaVersion);
    QStringList words;
    for (const Json &word : project_file_json::requireList(file, "words")) {
        // An entry of another type costs only itself, not the file: ["  дом ", 5, ""] loads as
        // ["дом"].
        if (!word.is_string())
            continue;
        const QString trimmed = trimWhiteSpace(json::toQString(word.get<std::string>())).toString();
        if (!trimmed.isEmpty())
            words.append(trimmed);
    }
    return words;
}

QByteArray WorkspaceDictionaryStore::write(const QStringList &words)
{
    Json file = Json::object();
    file["schemaVersion"] = kSchemaVersion;
    file["words"] = json::fromStringList(words);
    return json::toProjectText(file);
}

std::unique_ptr<ProjectDictionaryStore> createWorkspaceDictionaryStore(const QString &projectFolder)
{
    // Null tells SpellingSection to go without a project dictionary.
    if (projectFolder.isEmpty())
        return nullptr;
    return std::make_unique<ProjectDictionaryStore>(
        projectFolder, WorkspaceDictionaryStore::format());
}

} // namespace morvane
