// Before every run: the system message (the operating contract, then the writing skill) and the
// book context placed before the author's text (memory and character focus, the outline, then the
// whole book when it fits, else the open chapter and passages found for the request), each cut
// to a token budget derived from the model's context window.
#pragma once

#include "features/ai/domain/book_context.h"
#include "features/ai/domain/book_search.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace morvane {

// Text written piece by piece under a token limit; a piece that does not fit is left out or, when
// asked, cut with a marker that says so.
class TokenBuffer
{
public:
    explicit TokenBuffer(qint64 limit)
        : m_limit(limit)
    { }

    // True when `text` went in whole (or was empty). A cut never splits a surrogate pair, and a
    // piece whose cap cannot even hold the marker adds nothing.
    bool append(QStringView text, std::optional<qint64> maxTokens = std::nullopt, bool truncate = false);

    qint64 limit() const { return m_limit; }
    qint64 used() const { return m_used; }
    qint64 remaining() const;
    bool truncated() const { return m_truncated; }
    const QString &text() const { return m_text; }

    static QString truncationMarker();

private:
    qint64 m_limit;
    qint64 m_used = 0;
    bool m_truncated = false;
    QString m_text;
};

class BookContextBuilder
{
public:
    struct Budget
    {
        static constexpr qint64 ceiling = 48000;
        static constexpr qint64 answerReserve = 8192;
        static constexpr qint64 contractCap = 18240;
        static constexpr qint64 skillCap = 12000;
        static constexpr double memoryShare = 0.25;
        static constexpr double outlineShare = 0.25;
        static constexpr double openChapterShare = 0.65;
        static constexpr int excerptHits = 8;
        static constexpr qint64 messageOverhead = 4;
    };

    // `contract` is the operating contract; the product's own unless a test gives another.
    BookContextBuilder(BookChapterLoader loader, QString skillText,
        std::optional<QString> contract = std::nullopt);

    // Reads the chapters only for a run that carries the book: they are taken on `owner`'s
    // thread, the window's, and planned over on a worker; once `owner` is gone, the build is
    // cancelled.
    QFuture<BookContextPlan> build(const BookContextRequest &request, QObject *owner) const;
    // The plan over chapters already read (the loader's, before the open chapter is merged in).
    BookContextPlan plan(const BookContextRequest &request, const QList<BookContextChapter> &loaded) const;

private:
    BookChapterLoader m_loader;
    QString m_skillText;
    QString m_contract;
};

} // namespace morvane
