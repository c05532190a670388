// Replacing what the book search found, in the manuscript: one match, or all of them chapter by
// chapter, each through the editing controller of the chapter while it is open, as ordinary
// undoable edits. A match whose text has changed since the search is left alone, so a replacement
// never lands on text the author did not see in the results.
#pragma once

#include "features/search/domain/book_search_match.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

class QObject;

namespace morvane {

class MorvaneEditorController;

// True when the block still holds the matched text between the match's offsets.
bool isSearchMatchCurrent(const MorvaneEditorController &controller, const BookSearchMatch &match);

// Replaces the match and selects the replacement; false when the match is no longer current or
// the editor refused the change.
bool replaceSearchMatch(
    MorvaneEditorController &controller, const BookSearchMatch &match, const QString &replacement);

// Replaces every current match of the open chapter, in each block from the last match to the
// first so that earlier offsets stay valid; the number replaced.
int replaceSearchMatchesInChapter(MorvaneEditorController &controller,
    const QList<BookSearchMatch> &matches, const QString &replacement);

// The matches per chapter, chapters in the order of their first match.
QList<QList<BookSearchMatch>> searchMatchesByChapter(const QList<BookSearchMatch> &matches);

// "Заменено: 5."
QString searchReplacementNotice(int count);

// Opens the chapter and gives its editing controller, or null when it could not be opened.
using OpenChapterForReplace = std::function<QFuture<MorvaneEditorController *>(const QString &chapterId)>;

// Every match of the book, chapter after chapter; the last chapter stays open. A chapter that
// cannot be opened is skipped. Dropped, unfinished, when `context` goes.
QFuture<int> replaceAllSearchMatches(QObject *context, OpenChapterForReplace openChapter,
    QList<BookSearchMatch> matches, QString replacement);

} // namespace morvane
