// The file of the book's notes, "content/notes.json" in the working folder:
// {"schemaVersion": 2, "notes": [...]}. Its version is not looked at; entries it cannot read are
// skipped. A file that cannot be read at all is set aside by the shared project file store, which
// also does the loading and the ordered, atomic writes.
#pragma once

#include "features/notes/domain/book_note.h"
#include "features/project/application/project_file_store.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace morvane {

using BookNotesFile = ProjectFile<QList<BookNote>>;

class WorkspaceNotesStore
{
public:
    static constexpr const char *kRelativePath = "content/notes.json";

    explicit WorkspaceNotesStore(QString workingFolder);

    const QString &workingFolder() const { return m_workingFolder; }
    const QString &filePath() const { return m_filePath; }
    // The store of this folder's file, not yet loaded.
    std::unique_ptr<BookNotesFile> open() const;

    static QByteArray encode(const QList<BookNote> &notes);
    // Throws ProjectFileUnreadable for text that is not a JSON object with a "notes" list.
    static QList<BookNote> decode(const QByteArray &text);

private:
    QString m_workingFolder;
    QString m_filePath;
};

// None for an empty path (no project open).
std::optional<WorkspaceNotesStore> createWorkspaceNotesStore(const QString &workingFolder);

} // namespace morvane
