// The file of the book's pending edit proposals, "content/edits.json" in the working folder:
// {"schemaVersion": 1, "edits": [...]}. Reading skips entries it cannot read; a file that cannot
// be read at all, loading, ordered writes and setting a damaged file aside are the shared project
// file store's.
#pragma once

#include "features/edits/domain/book_edit.h"
#include "features/project/application/project_file_store.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace morvane {

using BookEditsFile = ProjectFile<QList<BookEdit>>;

class WorkspaceEditsStore
{
public:
    static constexpr const char *kRelativePath = "content/edits.json";

    explicit WorkspaceEditsStore(QString workingFolder);

    const QString &workingFolder() const { return m_workingFolder; }
    const QString &filePath() const { return m_filePath; }
    // The store of this folder's file, not yet loaded.
    std::unique_ptr<BookEditsFile> open() const;

    static QByteArray encode(const QList<BookEdit> &edits);
    // Throws ProjectFileUnreadable for text that is not a proposals file of this version; skips
    // entries it cannot read.
    static QList<BookEdit> decode(const QByteArray &text);

private:
    QString m_workingFolder;
    QString m_filePath;
};

// None for an empty path (no project open): then there are no proposals to keep.
std::optional<WorkspaceEditsStore> createWorkspaceEditsStore(const QString &workingFolder);

} // namespace morvane
