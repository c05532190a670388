// Every chapter of the open book in outline order, for whoever needs the whole text (the
// statistics, the characters' mentions, the search): the open chapter as its editing controller
// holds it now, the others as the repository reads them.
#pragma once

#include "core/model/morvane_document.h"
#include "features/project/domain/chapter_file.h"
#include "features/project/domain/chapter_ref.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/whole_book_reading.h"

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
    // Each chapter that could not be read and the author's words for why (to follow
    // "Главу «…» не удалось прочитать: ", chapterUnreadableText).
    QList<std::pair<ChapterRef, QString>> unreadable;
    // Which text of the open chapter `documents` hold.
    OpenChapterTaken open;
};

// Gathers the outcomes of a whole-book reading (whole_book_reading.h): `take(chapter, result)` for
// each chapter read, in outline order; a chapter that failed is listed in `unreadable` with the
// author's words.
template <typename T, typename Take>
void gatherChapterResults(const ChapterOutcomes<T> &done,
    QList<std::pair<ChapterRef, QString>> &unreadable, Take take)
{
    const std::vector<ChapterOutcome<T>> &outcomes = *done.outcomes;
    for (qsizetype i = 0; i < qsizetype(outcomes.size()); ++i) {
        const ChapterRef &chapter = done.chapters.at(i);
        const ChapterOutcome<T> &outcome = outcomes.at(size_t(i));
        try {
            if (outcome.failure)
                std::rethrow_exception(outcome.failure);
            take(chapter, *outcome.result);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            unreadable.append(
                { chapter, unreadableReasonOf(failure).value_or(errorText(failure)) });
        }
    }
}

// One unreadable chapter does not hide the others: it is listed and the reading goes on.
// Cancelled when the session is gone before the end. Only the gathering of the finished chapters
// runs on `context`'s thread: the reading and decoding are the workers'.
Delivered<ChapterDocuments> loadChapterDocuments(
    BookSession &session, ProjectRepository &repository, QObject *context);

} // namespace morvane
