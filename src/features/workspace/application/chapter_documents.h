// Every chapter of the open book in outline order, for whoever needs the whole text (the page
// measurement, statistics, the characters' mentions): the open chapter as its editing controller
// holds it now, the others as the repository reads them, all of them at once.
#pragma once

#include "core/model/morvane_document.h"
#include "features/project/domain/chapter_file.h"
#include "features/project/domain/chapter_ref.h"
#include "features/project/domain/error_text.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <utility>

class QObject;

namespace morvane {

class BookSession;
class ProjectRepository;

struct ChapterDocuments
{
    // (chapter id, chapter) in outline order, without the chapters that could not be read.
    QList<std::pair<QString, MorvaneDocument>> documents;
    // Each chapter that could not be read and the author's words for why.
    QList<std::pair<ChapterRef, QString>> unreadable;
};

// One chapter of a whole-book reading under way. The future fails with the author's words when
// the chapter cannot be read, and is canceled when the reading was given up.
struct ChapterRead
{
    ChapterRef chapter;
    QFuture<MorvaneDocument> document;
};

// Reads every chapter of the outline as it is now, side by side, as many at a time as the
// low-priority pool has threads (background.h): a book waits for its slowest chapters, not for the
// sum of them, the pool is never flooded, and the window thread is served before the readers. The
// futures exist at once; each completes on the thread that read it, and the open chapter's at once
// with its live text. The reading goes on from `context`'s thread (the session's) and stops,
// canceling what is left, when the session or the context is gone.
QList<ChapterRead> startChapterReads(
    BookSession &session, ProjectRepository &repository, QObject *context);

// The same reading with each chapter as its file lies
// (ProjectRepository::readChapterFileInBackground), for a caller that decodes only the chapters it
// needs; the open chapter comes decoded.
struct ChapterFileRead
{
    ChapterRef chapter;
    QFuture<ChapterFile> file;
};
QList<ChapterFileRead> startChapterFileReads(
    BookSession &session, ProjectRepository &repository, QObject *context);

// Gathers the finished futures of a whole-book reading (`done`, one per read and in the same
// order): `take(chapter, result)` for each chapter read, in outline order; a chapter that failed
// is listed in `unreadable` with the author's words. False when the reading was given up (a future
// canceled without a result), and the caller's answer is then empty.
template <typename Read, typename T, typename Take>
bool gatherChapterResults(const QList<Read> &reads, const QList<QFuture<T>> &done,
    QList<std::pair<ChapterRef, QString>> &unreadable, Take take)
{
    for (qsizetype i = 0; i < done.size(); ++i) {
        const ChapterRef &chapter = reads.at(i).chapter;
        QFuture<T> future = done.at(i);
        try {
            if (future.isCanceled() && future.resultCount() == 0) {
                future.waitForFinished(); // rethrows a failure
                return false;
            }
            take(chapter, future.result());
        } catch (...) {
            unreadable.append({ chapter, errorText(std::current_exception()) });
        }
    }
    return true;
}

// One unreadable chapter does not hide the others: it is listed and the reading goes on. Empty
// when the session is gone before the end. Continuations run on `context`'s thread, and only the
// gathering of the finished chapters does: the reading and decoding are the workers'.
QFuture<ChapterDocuments> loadChapterDocuments(BookSession &session,
                                               ProjectRepository &repository, QObject *context);

} // namespace morvane
