// The whole book's pages, planned away from the UI thread: on a long novel this is most of the
// time between opening the file and showing the book, so the chapters are planned side by side on
// the worker pool and the window stays responsive meanwhile.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/morvane_document.h"
#include "core/model/page_geometry.h"
#include "features/workspace/application/chapter_documents.h"
#include "features/workspace/infrastructure/page_measure_cache.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <limits>
#include <optional>
#include <utility>

class QObject;

namespace morvane {

class BookSession;
class ProjectRepository;

struct BookPagePlans
{
    // At least one page per chapter.
    QHash<QString, int> counts;
    QHash<QString, QList<QList<MorvaneBlock>>> plans;
};

// Plans the given chapters side by side on the workers' pool; the plans are gathered on
// `context`'s thread.
QFuture<BookPagePlans> planBookPages(QList<std::pair<QString, MorvaneDocument>> chapters,
    DocumentAppearance appearance, PageGeometry geometry, QObject *context);

// What the store of measurements said of a chapter file's pages in one look: the key of the file
// in that look, and the blocks starting on each page, none when nothing sound was filed under it.
struct FilePagesFound
{
    QByteArray key;
    std::optional<QList<int>> sizes;
};

struct MeasuredBook
{
    // The chapters read, in outline order, and those that could not be; only the former have
    // pages.
    ChapterDocuments chapters;
    BookPagePlans pages;
    // False when some chapters were counted from the store of measurements without being
    // decoded: `chapters` and `pages.plans` then hold the decoded chapters alone, `pages.counts`
    // every chapter read.
    bool complete = true;
    // The chapters neither measured nor remembered, whose counts are estimates.
    QSet<QString> estimated;
    // What the store said of each chapter the reveal counted from its file without decoding it,
    // by chapter id: for the measurement after the reveal (readAndPlanBook), which then asks the
    // store nothing of a file that is still the same.
    QHash<QString, FilePagesFound> filePages;
};

// How many chapters a measurement of a book whose pages are all remembered decodes at a time,
// whatever the processors: such a measurement only decodes, which is mostly allocating from the one
// heap every thread shares (memory_reuse.h), and more decoders at once spent more of their time
// waiting on its lock than decoding (a long novel cost as much again in processor time on four
// processors as on two). Shaping the text, as a book measured for the first time is, is not held
// back by that lock, and goes as wide as the pool.
inline constexpr int kRememberedBookDecodersAtOnce = 2;

// Reads every chapter of the session's outline and plans each one as soon as it is read, in a task
// of its own (whole_book_reading.h), at most `mostAtOnce` chapters at a time: the window thread
// only starts the tasks and gathers the results (on `context`'s thread). A chapter whose file is
// the one `found` names takes its pages from there (a reveal's filePages), not from the store. The
// readers and planners are threads of the low-priority pool (background.h), never of the shared
// one. An unreadable chapter is listed and has no pages. A reading given up, the session gone
// before the end, is cancelled and publishes nothing. With a store of measurements, a chapter
// measured before with the same look takes its pages from there, a chapter read from its file has
// that file's pages kept (for readBookForReveal), and the store is trimmed in the background once
// new chapters were kept in it.
QFuture<MeasuredBook> readAndPlanBook(BookSession &session, ProjectRepository &repository,
    DocumentAppearance appearance, PageGeometry geometry, QObject *context,
    std::optional<PageMeasureCache> cache = std::nullopt,
    int mostAtOnce = std::numeric_limits<int>::max(), QHash<QString, FilePagesFound> found = {});

// Reads the book for showing it before all of it is decoded: only the chapters among `shownFirst`
// (those on screen when the book appears) are decoded, and measured as readAndPlanBook does unless
// the store remembers their files' pages, which are kept for the next opening otherwise. Any other
// chapter is counted from the store when it remembers its file (a book reopened unchanged), and
// else by an estimate from its file's size at the pages per byte of the chapters counted exactly:
// a book opened for the first time costs its reveal what the chapters on screen cost, whatever its
// length, and is measured whole after it (readAndPlanBook, which keeps every file's pages). The
// result is then not complete. The decoded chapters
// are handed to the repository to keep (ProjectRepository::keepDecodedChapter), so that a reading
// of the whole book that follows does not decode them again; what the store said of the others is
// in filePages. Their files are not kept: held from the reveal to the measurement after it, a long
// novel's files were as many fresh pages of memory to make, and made the reveal later.
QFuture<MeasuredBook> readBookForReveal(BookSession &session, ProjectRepository &repository,
    DocumentAppearance appearance, PageGeometry geometry, QObject *context, PageMeasureCache cache,
    QSet<QString> shownFirst);

} // namespace morvane
