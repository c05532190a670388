// The file of the book's pending edit proposals, "content/edits.json" in the working folder.
// Reading is tolerant of bad entries, but a file that cannot be read at all is reported rather
// than taken for an empty list, so that nobody overwrites it. Writes of one working folder go
// through its one write queue, each as a durable atomic replacement.
#pragma once

#include "core/base/morvane_exception.h"
#include "features/edits/domain/book_edit.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

namespace morvane {

// The proposals file could not be read or must not be written.
MORVANE_DECLARE_EXCEPTION(EditsStoreException, MorvaneException)

class WorkspaceEditsStore
{
public:
    explicit WorkspaceEditsStore(QString workingFolder);

    const QString &workingFolder() const { return m_workingFolder; }
    const QString &filePath() const { return m_filePath; }

    // The proposals in file order; empty when there is no file. Fails with EditsStoreException
    // when the file exists but is not a readable proposals file.
    QFuture<QList<BookEdit>> load() const;
    // Replaces the whole file with `edits` once the folder's earlier writes are done.
    QFuture<void> save(const QList<BookEdit> &edits) const;

    // The file's form, for the worker and for tests.
    static QByteArray encode(const QList<BookEdit> &edits);
    // Throws EditsStoreException for text that is not an object with an "edits" array; skips
    // entries it cannot read.
    static QList<BookEdit> decode(const QByteArray &text);

private:
    QString m_workingFolder;
    QString m_filePath;
};

// None for an empty path (no project open): then there are no proposals to keep.
std::optional<WorkspaceEditsStore> createWorkspaceEditsStore(const QString &workingFolder);

} // namespace morvane
