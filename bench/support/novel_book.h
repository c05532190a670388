// A novel (500,000 words in 200 chapters unless asked otherwise) in Russian prose, sealed into a
// project file, with a history of a given size; built once per size and shared by the benchmarks
// that open a book.
#pragma once

#include "core/model/morvane_document.h"
#include "features/project/domain/project_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QFuture>
#include <QString>
#include <QTemporaryDir>

#include <random>
#include <type_traits>

namespace morvane::bench {

constexpr int kChapters = 200;
constexpr int kParagraphsPerChapter = 25;
constexpr int kWordsPerParagraph = 100; // 200 × 25 × 100 = 500,000 words

// The future's result once the event loop has carried it to its end. The thread sleeps in the
// loop meanwhile, as the program's own UI thread does: polling would take a core from the
// workers being measured.
template<typename T>
T await(QFuture<T> future)
{
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    if constexpr (!std::is_void_v<T>)
        return future.result();
    else
        future.waitForFinished();
}

// Removes an opened project's working folder once nothing works on it any more.
void closeFolder(const QString &folder);

// Chapter `index` ("c000" …) of the novel.
MorvaneDocument makeChapter(int index, std::mt19937 &random, int paragraphs = kParagraphsPerChapter);

// A new project file at `file` holding these chapters in this order, not yet fixed in its
// history; its working folder stays open.
ProjectSession createNovel(const QString &file, const QList<MorvaneDocument> &chapters);

// One edit as an author makes it: most often some words of a sentence rewritten, now and then a
// paragraph written or cut.
MorvaneDocument editedChapter(const MorvaneDocument &chapter, int edit, std::mt19937 &random);

// One project file per history size, of `chapters` chapters of 2,500 words each.
struct Book
{
    QTemporaryDir folder;
    QString file;

    // With `tinyBlocks`, the second chapter is that many one-word paragraphs instead.
    explicit Book(int historyMegabytes, int chapters = kChapters,
        int paragraphsPerChapter = kParagraphsPerChapter, int tinyBlocks = 0);
    // These chapters in this order, the first one open when the book is opened, no history.
    explicit Book(const QList<MorvaneDocument> &chapters);

private:
    void seal(const QList<MorvaneDocument> &chapters, int historyMegabytes, std::mt19937 &random);
};

Book &bookWith(int historyMegabytes);
// A novel of about the same words cut into `chapters` short chapters, with no history.
Book &bookOfChapters(int chapters);

// The same novel with a history an author leaves behind: the manuscript, then `edits`
// snapshots, each a real edit of the prose of one to three chapters (words of a sentence
// rewritten, a paragraph written or cut), some minutes apart, under the author's own words, and
// every fiftieth one named as a version. The snapshots are written with libgit2 as the engine
// writes them; the last one through the program itself, which packs the file.
struct HistoryBook
{
    QTemporaryDir folder;
    QString file;
    int snapshots = 0;

    explicit HistoryBook(int edits);
};

HistoryBook &bookWithSnapshots(int edits);

} // namespace morvane::bench
