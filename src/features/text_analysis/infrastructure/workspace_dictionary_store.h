// The book's dictionary as the file "content/dictionary.json" of the project folder:
// {"schemaVersion": 1, "words": [...]}. A file that cannot be read, or that another version
// wrote, is reported and left alone. Reads and writes run on a worker; writes are atomic.
#pragma once

#include "features/text_analysis/application/project_dictionary_store.h"

#include <QString>

#include <memory>

namespace morvane {

class WorkspaceDictionaryStore : public ProjectDictionaryStore
{
public:
    static constexpr const char *kRelativePath = "content/dictionary.json";

    explicit WorkspaceDictionaryStore(QString filePath);

    const QString &filePath() const { return m_filePath; }

    QFuture<QStringList> load() const override;
    QFuture<void> save(const QStringList &words) const override;

    // The blocking forms the worker runs.
    static QStringList readFile(const QString &filePath);
    static void writeFile(const QString &filePath, const QStringList &words);

private:
    QString m_filePath;
};

// The store of a project folder; none when the folder path is empty.
std::unique_ptr<WorkspaceDictionaryStore> createWorkspaceDictionaryStore(
    const QString &projectFolder);

} // namespace morvane
