// The book's dictionary as the file "content/dictionary.json" of the working folder:
// {"schemaVersion": 1, "words": [...]}. Loading, ordered writes and a damaged file set aside are
// the shared project file store's.
#pragma once

#include "features/text_analysis/application/project_dictionary_store.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace morvane {

class WorkspaceDictionaryStore
{
public:
    static constexpr const char *kRelativePath = "content/dictionary.json";

    static ProjectFileFormat<QStringList> format();
    // The string entries in order, trimmed, blank ones and others skipped; throws
    // ProjectFileUnreadable for a file that is not a dictionary of this version.
    static QStringList read(const QByteArray &bytes);
    static QByteArray write(const QStringList &words);
};

// The store of a project folder; none when the folder path is empty.
std::unique_ptr<ProjectDictionaryStore> createWorkspaceDictionaryStore(
    const QString &projectFolder);

} // namespace morvane
