// The whole-book find of the open project: the query, debounced while the author types, the
// current result, and an index kept in step with the book: loaded once, re-indexed chapter by
// chapter as they change, and pruned and retitled as the outline changes. A chapter that changes
// while the book is loading ends up indexed in its newer text.
#pragma once

#include "core/model/morvane_document.h"
#include "features/project/domain/chapter_ref.h"
#include "features/search/domain/book_search_index.h"
#include "features/search/domain/book_search_match.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace morvane {

class BookSearchController : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounce { 140 };
    static constexpr int kResultLimit = 500;
    static constexpr int kReplaceAllLimit = 1048576;

    // Every chapter document of the book, in outline order.
    using Loader = std::function<QFuture<QList<MorvaneDocument>>()>;

    // `index` must outlive the controller.
    explicit BookSearchController(BookSearchIndex &index, QObject *parent = nullptr);

    const QString &query() const { return m_query; }
    const BookSearchResult &result() const { return m_result; }
    bool isLoading() const { return m_loading; }
    // Why the last load failed, in Russian; none after a good one.
    const std::optional<QString> &error() const { return m_error; }

    void setQuery(const QString &query);
    // Completes when the load has been taken in (or failed); at once while one runs.
    QFuture<void> initialize(Loader loader);
    void syncOutline(const QList<ChapterRef> &chapters);
    void replaceChapter(const MorvaneDocument &document);
    // One block's new text, as the author types it: the block's entry alone is indexed again and
    // the search runs once the typing pauses (kDebounce), never per keystroke. False when the
    // block cannot be taken alone (the book is loading, the block is new or emptied); the
    // chapter then has to come through replaceChapter.
    bool replaceBlockText(const QString &chapterId, const QString &blockId, const QString &text);
    // The blocks an edit put into a chapter and took out of it (see
    // BookSearchIndex::replaceBlocks), searched again as typed text is. False when they cannot
    // be taken alone; the chapter then has to come through replaceChapter.
    bool replaceBlocks(const QString &chapterId, const QStringList &takenOut,
        const QList<BookSearchIndex::PutInBlock> &putIn,
        const BookSearchIndex::PreviousBlock &previous);
    // Every match of the query, for replacing them all; none for a blank query.
    QList<BookSearchMatch> allMatches() const;

    // No search touches the result afterwards.
    void dispose();

signals:
    void changed();

private:
    void runSearch();
    void scheduleImmediateRun();
    void record(const MorvaneDocument &document);

    BookSearchIndex &m_index;
    QTimer m_timer;
    bool m_loading = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
    QString m_query;
    BookSearchResult m_result;
    QHash<QString, MorvaneDocument> m_arrivedWhileLoading;
    QSet<QString> m_knownIds;
    QHash<QString, QString> m_titles;
};

} // namespace morvane
