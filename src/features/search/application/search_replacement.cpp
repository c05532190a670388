/*
 * Writes a replacement over search matches through a chapter's editing controller. Both the single
 * and the per-chapter replacement check a match against the block's present text immediately
 * before editing, since its offsets date from the search. The whole-book coroutine groups the
 * matches by chapter, opens the chapters one after another and sums what each one replaced.
 * Nothing is kept between calls.
 */
#include "features/search/application/search_replacement.h"

#include "core/base/background.h"
#include "core/base/future_coroutine.h"
#include "features/editor/application/morvane_editor_controller.h"

#include <QMap>

#include <algorithm>
#include <memory>
#include <utility>

namespace morvane {
bool isSearchMatchCurrent(const MorvaneEditorController &controller, const BookSearchMatch &match)
{
    const qsizetype index = controller.indexOfBlock(match.blockId);
    if (index < 0 || match.start < 0 || match.end < match.start)
        return false;
    const QString text = controller.blockAt(index).text();
    // The comparison is exact, letter case included, so a block where "Кот" has since become "кот"
    // no longer counts as current.
    return match.end <= text.size()
        && QStringView(text).mid(match.start, match.end - match.start) == match.match;
}

bool replaceSearchMatch(
    MorvaneEditorController &controller, const BookSearchMatch &match, const QString &replacement)
{
    if (!isSearchMatchCurrent(controller, match)
        || !controller.replaceTextRange(match.blockId, match.start, match.end, replacement))
        return false;
    // The selection ends by the replacement's length, not by match.end: 10..13 replaced with five
    // units selects 10..15, and an empty replacement leaves 10..10.
    controller.selectTextRange(match.blockId, match.start, match.start + int(replacement.size()));
    return true;
}

int replaceSearchMatchesInChapter(MorvaneEditorController &controller,
    const QList<BookSearchMatch> &matches, const QString &replacement)
{
    QMap<QString, QList<BookSearchMatch>> byBlock;
    for (const BookSearchMatch &match : matches)
        byBlock[match.blockId].append(match);
    int replaced = 0;
    // One undo takes back the whole replacement in the chapter, not one block of it per press.
    controller.runAsOneUndoStep([&] {
        for (QList<BookSearchMatch> &block : byBlock) {
            // With matches at 2..5 and 10..13 and a five-unit replacement, going forwards would
            // push the second to 12..15, where the check at its old offsets would normally reject
            // it.
            std::sort(
                block.begin(), block.end(), [](const BookSearchMatch &a, const BookSearchMatch &b) {
                    return a.start > b.start;
                });
            for (const BookSearchMatch &match : std::as_const(block)) {
                if (isSearchMatchCurrent(controller, match)
                    && controller.replaceTextRange(
                        match.blockId, match.start, match.end, replacement))
                    ++replaced;
            }
        }
    });
    return replaced;
}

QList<QList<BookSearchMatch>> searchMatchesByChapter(const QList<BookSearchMatch> &matches)
{
    QList<QList<BookSearchMatch>> chapters;
    // Chapter id to position in the outer list, so matches from chapters A, B, A give two lists,
    // A's holding both of its matches.
    QHash<QString, qsizetype> places;
    for (const BookSearchMatch &match : matches) {
        auto place = places.constFind(match.chapterId);
        if (place == places.constEnd()) {
            place = places.insert(match.chapterId, chapters.size());
            chapters.append(QList<BookSearchMatch>());
        }
        chapters[*place].append(match);
    }
    return chapters;
}

QString searchReplacementNotice(int count)
{
    return QStringLiteral("Заменено: %1.").arg(count);
}

// The matches, the replacement and the opener are taken by value because the coroutine still uses
// them after the caller has got its future back.
QFuture<int> replaceAllSearchMatches(QObject *context, OpenChapterForReplace openChapter,
    QList<BookSearchMatch> matches, QString replacement)
{
    int replaced = 0;
    bool first = true;
    for (const QList<BookSearchMatch> &chapter : searchMatchesByChapter(matches)) {
        // A chapter opens at once when it is read from the working folder: unless the events
        // posted meanwhile (the window's repaint among them) are handled between chapters, the
        // window would not paint until the last of 200 was done.
        if (!std::exchange(first, false))
            co_await awaitOn(context, postedEventsHandled(context));
        // A group is created only when a match is about to go into it, so constFirst() always has
        // an element.
        MorvaneEditorController *controller
            = co_await awaitOn(context, openChapter(chapter.constFirst().chapterId));
        if (controller)
            replaced += replaceSearchMatchesInChapter(*controller, chapter, replacement);
    }
    co_return replaced;
}

} // namespace morvane
