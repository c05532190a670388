// The working folders kept because their last save failed, found again for the book they belong
// to: each holds text that book's project file lacks, until the author takes it back into the book
// or lets it go.
#pragma once

#include "core/model/morvane_document.h"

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
    // The kept folders of the book in `projectFile`, newest first; `openFolder`, the book's own
    // working folder now, is never among them.
    static QList<KeptWorkingFolder> of(const QString &projectFile, const QString &openFolder,
        const QString &tempFolder = QDir::tempPath());
    // The same, read on a worker.
    static QFuture<QList<KeptWorkingFolder>> find(
        const QString &projectFile, const QString &openFolder);

    // The chapters the folder holds, in its order; throws with a Russian message when it holds
    // none that can be read.
    static QList<MorvaneDocument> chaptersOf(const QString &folder);

    // Removes the folder and its marks; throws with a Russian message when it stays.
    static void discard(const QString &folder);
};

} // namespace morvane
