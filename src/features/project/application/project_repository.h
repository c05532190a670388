// The one writer of an open project: chapters, chapter order, settings, cover, and the history
// calls that must be followed by repacking the project file. Every change completes only once the
// project file holds it; reading never repacks. An interface, so that the book session and the
// services above it are tested without files.
#pragma once

#include "core/base/work_progress.h"
#include "core/model/document_appearance.h"
#include "core/model/morvane_document.h"
#include "core/model/page_setup.h"
#include "features/history/domain/project_history.h"
#include "features/project/domain/book_outline.h"
#include "features/project/domain/chapter_file.h"
#include "features/project/domain/project_cover_change.h"
#include "features/project/domain/project_session.h"
#include "features/project/domain/project_version.h"
#include "features/project/domain/working_change.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class ProjectRepository
{
public:
    virtual ~ProjectRepository() = default;

    virtual QFuture<MorvaneDocument> readChapter(const ProjectSession &session,
                                                 const QString &chapterId) = 0;
    // The same chapter for a reading of the whole book, which asks for every chapter: a
    // repository that reads files does it off the caller's thread, on the low-priority pool
    // (background.h), so that the window is served first. By default readChapter.
    virtual QFuture<MorvaneDocument> readChapterInBackground(const ProjectSession &session,
                                                             const QString &chapterId)
    {
        return readChapter(session, chapterId);
    }
    // The same chapter undecoded, for a reading of the whole book that may need no more of most
    // chapters than what their bytes name; on the low-priority pool like readChapterInBackground.
    // By default the chapter decoded, handed over on the window thread: such a repository has no
    // worker of its own to wrap it in.
    virtual QFuture<ChapterFile> readChapterFileInBackground(
        const ProjectSession &session, const QString &chapterId);
    // The same two readings as work to run rather than a future: plain values only, run on
    // whichever thread the caller chooses, together with what the caller does with the chapter,
    // so that a whole-book reading reads a chapter and follows it up in one task. None where the
    // repository has no such work; the caller then waits for the future instead. By default no
    // reader of the text, and the file as that reader gives it, decoded.
    virtual std::function<MorvaneDocument()> chapterReader(
        const ProjectSession &session, const QString &chapterId);
    virtual std::function<ChapterFile()> chapterFileReader(
        const ProjectSession &session, const QString &chapterId);
    // A chapter the caller decoded from what readChapterFileInBackground or chapterFileReader
    // gave: a repository that keeps the chapters it read may keep this one too, unless it was
    // written since.
    virtual void keepDecodedChapter(const MorvaneDocument &chapter) { Q_UNUSED(chapter); }
    // Writes the chapter, then repacks.
    virtual QFuture<void> save(const ProjectSession &session, const MorvaneDocument &chapter) = 0;
    virtual QFuture<BookOutline> readOutline(const ProjectSession &session) = 0;

    // `currentDocument`, when given, is the open chapter's live text, written first. The
    // chapter's characters are added to `progress`, when given, twice over: block by block as its
    // file is written, and all at once when the book's file holds it.
    virtual QFuture<BookOutline>
    addChapter(const ProjectSession &session, const MorvaneDocument &chapter,
               const std::optional<MorvaneDocument> &currentDocument = std::nullopt,
               const std::optional<BookOutline> &currentOutline = std::nullopt,
               std::shared_ptr<WorkProgress> progress = {}) = 0;
    // Takes a safety snapshot of uncommitted changes first.
    virtual QFuture<BookOutline>
    deleteChapter(const ProjectSession &session, const QString &chapterId,
                  const std::optional<MorvaneDocument> &currentDocument = std::nullopt,
                  const std::optional<BookOutline> &currentOutline = std::nullopt) = 0;
    virtual QFuture<BookOutline> reorderChapters(const ProjectSession &session,
                                                 const QStringList &order) = 0;
    virtual QFuture<void> saveChapterTransfer(const ProjectSession &session,
                                              const MorvaneDocument &source,
                                              const MorvaneDocument &target) = 0;
    // No history commit; "modifiedAt" stays.
    virtual QFuture<void> saveSettings(const ProjectSession &session, const QString &title,
                                       const QString &author, const PageSetup &pageSetup,
                                       const DocumentAppearance &appearance,
                                       const ProjectCoverChange &coverChange) = 0;

    virtual QFuture<std::optional<MorvaneDocument>>
    readChapterAt(const ProjectSession &session, const QString &snapshotId,
                  const QString &chapterId) = 0;
    // Takes a safety snapshot of uncommitted changes first, so the current text stays in the
    // history.
    virtual QFuture<MorvaneDocument> restoreChapter(const ProjectSession &session,
                                                    const QString &snapshotId,
                                                    const QString &chapterId) = 0;
    virtual QFuture<BookOutline> restoreBook(const ProjectSession &session,
                                             const QString &snapshotId) = 0;
    // Puts the chapters of a working folder kept after a failed save (`keptFolder`) into the
    // book in place of its own, after a safety snapshot of what the book holds; the kept folder
    // itself is left as it is. A repository without files has no such folders.
    virtual QFuture<BookOutline> takeBackKeptText(const ProjectSession &session,
                                                  const QString &keptFolder);

    // Whether the project file may lack something the working folder holds (its last packing
    // failed), so that closing must write it again. Without knowing, it may.
    virtual bool projectFileMayLag(const ProjectSession &session) const;

    virtual QFuture<QList<ProjectHistoryEntry>> readHistory(const ProjectSession &session) = 0;
    // The same entries as far as they are known without reading chapters: entries not measured
    // yet come without word counts and chapter changes (`measured` false).
    virtual QFuture<QList<ProjectHistoryEntry>> readHistoryOutline(const ProjectSession &session)
    {
        return readHistory(session);
    }
    // Sorted by the chapter's position in the book, then by id.
    virtual QFuture<QList<WorkingChange>> readWorkingChanges(const ProjectSession &session) = 0;
    // False when nothing changed (nothing is written then).
    virtual QFuture<bool> fixateChanges(const ProjectSession &session, const QString &message) = 0;
    virtual QFuture<void> createVersion(const ProjectSession &session,
                                        const ProjectVersion &version) = 0;
    // Fixes the changes under `message` when there are any, then tags the newest snapshot with
    // the version, as one write: the file is packed once, for both.
    virtual QFuture<void> fixateAndCreateVersion(const ProjectSession &session,
                                                 const QString &message,
                                                 const ProjectVersion &version) = 0;
};

} // namespace morvane
