// The working folders kept because their last save failed, found again for the book they belong
// to: each holds text that book's project file lacks, until the author takes it back into the book
// or lets it go. A folder belongs to the book whose project id its manifest records, wherever the
// book's file lies now: the path the folder failed to reach may since name another book, or none.
#pragma once

#include "features/project/domain/stored_chapter_file.h"

#include <QDateTime>
#include <QDir>
#include <QFuture>
#include <QList>
#include <QString>

namespace morvane {

struct KeptWorkingFolder
{
    QString folder;
    // When its last save failed.
    QDateTime keptAt;

    bool operator==(const KeptWorkingFolder &) const = default;
};

class KeptWorkingFolders
{
public:
    // The project id the folder's manifest records; empty when it records none that can be read.
    static QString projectIdOf(const QString &folder);

    // The kept folders of the book `projectId`, newest first; `openFolder`, the book's own working
    // folder now, is never among them. An empty id owns none. A kept folder whose own id cannot be
    // read is offered to no book (and stays where it is).
    static QList<KeptWorkingFolder> of(const QString &projectId, const QString &openFolder,
        const QString &tempFolder = QDir::tempPath());
    // The same for the book open in `openFolder`, its id read from that folder's manifest (the
    // session's id may stand in for a missing one and prove nothing), on a worker.
    static QFuture<QList<KeptWorkingFolder>> find(const QString &openFolder);

    // The chapters the folder's order lists, each once, in that order, with their files' bytes as
    // they lie, readable or not; throws with a Russian message when it holds no chapter's file.
    static QList<StoredChapterFile> chaptersOf(const QString &folder);

    // Removes the folder and its marks; throws with a Russian message when it stays.
    static void discard(const QString &folder);
};

} // namespace morvane
