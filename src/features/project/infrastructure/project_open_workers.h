// The two background steps of opening a project file into a working folder: the content first
// ("morvane-project-open"), so the book appears quickly, then the history
// ("morvane-project-history"), behind the folder's history-restore gate.
#pragma once

#include "features/project/domain/project_key.h"
#include "features/project/infrastructure/mrv_zip_archive.h"

#include <QFuture>
#include <QMap>
#include <QString>

namespace morvane {

class ProjectOpenWorkers
{
public:
    struct Unpacked
    {
        // "formatVersion", "readMs", "decryptMs", "unzipMs", "restoreMs", "files", "fileBytes".
        QMap<QString, qint64> timing;
        // The content archive as the file holds it, with the files read from it, when the first
        // save can change it where it lies (see MrvContainerCodec::decodeContent); empty else.
        MrvZipArchive::Built content;
    };
    // Reads the file and unpacks its content section into `folder` (a version 1 file: everything,
    // history included). Fails with the codec's errors.
    static QFuture<Unpacked> unpackContent(
        const QString &projectFile, const QString &folder, const ProjectKey &key);
    // The same in the calling worker, for one that goes on with the folder.
    static Unpacked unpackContentInPlace(
        const QString &projectFile, const QString &folder, const ProjectKey &key);

    // The same in steps, for a caller that unpacks the files side by side on several workers:
    // the file read and its content section decrypted (a version 1 file: unpacked whole, as
    // above), then each part of the files unpacked and written into the folder (unpackPart, one
    // worker a part), then the parts put together and checked (finishContent). Each step runs
    // in the calling worker.
    struct Opened
    {
        QMap<QString, qint64> timing;
        // A version 2 file's content archive, whose files unpackPart unpacks.
        QByteArray archive;
        // A version 1 file: unpacked already.
        std::optional<Unpacked> whole;
    };
    struct Part
    {
        QList<MorvaneProjectBundle::Entry> files;
        qint64 unzipMs = 0;
        qint64 restoreMs = 0;
    };
    static Opened openContentInPlace(
        const QString &projectFile, const QString &folder, const ProjectKey &key);
    static Part unpackPartInPlace(
        const QByteArray &archive, int part, int parts, const QString &folder);
    static Unpacked finishContent(
        const Opened &opened, const QList<Part> &parts, const QString &folder);

    // Reads the file again and unpacks its history section into `folder`; answers the elapsed
    // milliseconds. Registers itself with WorkspaceHistoryRestore for the folder, so packings and
    // history operations wait for it. On success the section read is kept for the folder's
    // packings (carried unchanged while ".git" stays as restored); on failure the section as the
    // file stored it is kept, and packings write it unchanged, so the history is never dropped.
    // Call it on the UI thread, for version 2 files only.
    static QFuture<qint64> restoreHistory(
        const QString &projectFile, const QString &folder, const ProjectKey &key);
};

} // namespace morvane
