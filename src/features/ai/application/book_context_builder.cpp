/*
 * Spends one token allowance on the pieces of a run's prompt, in a fixed order. plan() first
 * deducts the history and the author's text, then fills a TokenBuffer for the system message, and
 * gives what that left to a second buffer for the book. Each share is taken from what remains at
 * that moment, so moving a step changes the budget of the steps after it. build() only fetches the
 * chapters and runs plan() on a worker; plan() itself keeps no state between calls.
 */
#include "features/ai/application/book_context_builder.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/ai/application/agent_operating_contract.h"
#include "features/project/domain/chapter_unreadable.h"

#include <QStringBuilder>

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

// A surrogate pair counts once and a lone surrogate also counts once: "a😀" has size 3 but gives 2.
qint64 codePoints(QStringView text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Never gives 0, even where the fraction rounds down to it: 0.25 of 3 gives 1. With nothing
// remaining it still gives 1, but append() has by then refused the piece.
qint64 share(double fraction, qint64 remaining)
{
    return std::max<qint64>(1, qint64(std::floor(fraction * double(remaining))));
}

// Steps back one unit when the cut would fall inside a surrogate pair. In "a😀" a cut at 2 becomes
// 1, while 3, the end of the text, stays.
qsizetype cutBefore(QStringView text, qsizetype at)
{
    if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate())
        return at - 1;
    return at;
}

QString element(const QString &tag, const QString &firstAttribute, const QString &id,
    const QString &title, const QString &body, bool open = false)
{
    return u'<' % tag % u' ' % firstAttribute % QStringLiteral("=\"") % id
        % QStringLiteral("\" title=\"") % title % (open ? QStringLiteral("\" open=\"true") : QString())
        % QStringLiteral("\">\n") % body % QStringLiteral("\n</") % tag % u'>';
}

QString chapterElement(const BookContextChapter &chapter, bool open = false)
{
    return element(QStringLiteral("chapter"), QStringLiteral("id"), chapter.id, chapter.title,
        chapter.text, open);
}

// The editor's copy replaces the loaded entry as a whole, title and unreadable reason included,
// and keeps its place in reading order. An open chapter missing from the loaded list goes last.
QList<BookContextChapter> withLiveOpenChapter(
    QList<BookContextChapter> chapters, const std::optional<BookContextChapter> &open)
{
    if (!open)
        return chapters;
    bool found = false;
    for (BookContextChapter &chapter : chapters) {
        if (chapter.id == open->id) {
            chapter = *open;
            found = true;
        }
    }
    if (!found)
        chapters.append(*open);
    return chapters;
}

QString outline(const QList<BookContextChapter> &chapters)
{
    QStringList lines { QStringLiteral("Book structure in reading order:") };
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        QString line = QString::number(i + 1) % QStringLiteral(". [") % chapters[i].id
            % QStringLiteral("] ") % chapters[i].title;
        // Its text is not below and cannot be read by any tool: the model must know why.
        if (chapters[i].isUnreadable())
            line += QStringLiteral(" — UNREADABLE: ")
                + chapterUnreadableText(chapters[i].title, chapters[i].unreadableReason);
        lines.append(line);
    }
    return lines.join(u'\n');
}

QString fullBookHeader()
{
    return QStringLiteral(
        "Complete book text. Reading order is the structure above, not the order below: the "
        "chapter open in the editor comes last because its text changes as the author types.");
}

QString fullBook(
    const QList<BookContextChapter> &others, const std::optional<BookContextChapter> &open)
{
    QStringList parts { fullBookHeader() };
    for (const BookContextChapter &chapter : others)
        parts.append(chapterElement(chapter));
    if (open)
        parts.append(chapterElement(*open, true));
    return parts.join(u'\n');
}

// The estimate of a blank line and the whole-book text, counted without building a text the size
// of the book, which mostly does not fit anyway. Pieces meet at tag characters, so their code
// points add up.
qint64 fullBookEstimate(
    const QList<BookContextChapter> &others, const std::optional<BookContextChapter> &open)
{
    const auto elementPoints = [](const BookContextChapter &chapter, bool isOpen) {
        return codePoints(chapterElement(BookContextChapter { chapter.id, chapter.title, {} }, isOpen))
            + codePoints(chapter.text);
    };
    // The 2 is the blank line plan() puts in front, and each 1 is the line break that joins a
    // part, so this must change along with fullBook(). If the result fell below what append()
    // measures, the book would be refused there and the plan would go out without it. Two code
    // points make a token, rounded up: 1143 points give 572.
    qint64 points = 2 + codePoints(fullBookHeader());
    for (const BookContextChapter &chapter : others)
        points += 1 + elementPoints(chapter, false);
    if (open)
        points += 1 + elementPoints(*open, true);
    return (points + 1) / 2;
}

} // namespace

qint64 TokenBuffer::remaining() const
{
    return std::max<qint64>(0, m_limit - m_used);
}

QString TokenBuffer::truncationMarker()
{
    return QStringLiteral("\n[…context truncated to fit the model limit…]");
}

bool TokenBuffer::append(QStringView text, std::optional<qint64> maxTokens, bool truncate)
{
    if (text.isEmpty())
        return true;
    const qint64 left = remaining();
    if (left == 0) {
        m_truncated = true;
        return false;
    }
    const qint64 cap = maxTokens ? std::min(left, *maxTokens) : left;
    const qint64 whole = ConservativeTokenEstimator::estimate(text);
    if (whole <= cap) {
        m_text.append(text);
        m_used += whole;
        return true;
    }
    m_truncated = true;
    if (!truncate)
        return false;
    // The longest prefix that fits together with the marker is found by bisection. The marker
    // takes 45 code points, so a cap of 100 leaves room for 155: (155 + 45 + 1) / 2 is 100, and
    // one more gives 101. A cap under 23 holds no text at all and ends with `low` at 0.
    static const qint64 markerPoints = codePoints(truncationMarker());
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // Rounded up so that `low = mid` always moves on; rounded down, low 4 and high 5 would
        // give 4 forever.
        const qsizetype mid = (low + high + 1) / 2;
        const qsizetype cut = cutBefore(text, mid);
        if ((codePoints(text.first(cut)) + markerPoints + 1) / 2 <= cap)
            low = mid;
        else
            high = mid - 1;
    }
    if (low == 0)
        return false;
    const QString written = text.first(cutBefore(text, low)) % truncationMarker();
    m_text.append(written);
    m_used += ConservativeTokenEstimator::estimate(written);
    // False although text was written: the caller learns that the piece did not go in whole.
    return false;
}

BookContextBuilder::BookContextBuilder(
    BookChapterLoader loader, QString skillText, std::optional<QString> contract)
    : m_loader(std::move(loader))
    , m_skillText(std::move(skillText))
    , m_contract(contract ? std::move(*contract) : agentOperatingContract())
{
}

QFuture<BookContextPlan> BookContextBuilder::build(
    const BookContextRequest &request, QObject *owner) const
{
    if (!request.includeBook)
        return QtFuture::makeReadyFuture(plan(request, {}));
    // The steps below run after build() may have returned, so they hold copies of the builder, the
    // request and the chapters.
    BookContextBuilder self = *this;
    // The plan counts and searches the whole book: the pool's work, not the window's.
    return deliveredTo(owner, m_loader())
        .andThen([self, request](const QList<BookContextChapter> &chapters) {
            return runWorker(QStringLiteral("morvane-agent-context"),
                [self, request, chapters] { return self.plan(request, chapters); });
        });
}

BookContextPlan BookContextBuilder::plan(
    const BookContextRequest &request, const QList<BookContextChapter> &loaded) const
{
    qint64 promptTokens = ConservativeTokenEstimator::estimate(request.text);
    // Each message costs its text plus a fixed overhead: two messages of 100 and 50 tokens add
    // 158.
    for (const AiMessage &message : request.history)
        promptTokens += ConservativeTokenEstimator::estimate(message.plainText()) + Budget::messageOverhead;
    const qint64 available = std::max<qint64>(0, agentContextCeiling(request.contextWindow) - promptTokens);

    const QList<BookContextChapter> chapters
        = withLiveOpenChapter(request.includeBook ? loaded : QList<BookContextChapter>(),
            request.liveOpenChapter);

    // The system message is written first, and the book gets only what it leaves. Of 40000
    // available, 15000 for the contract and 5000 for the skill leave 20000.
    TokenBuffer system(available);
    system.append(m_contract, Budget::contractCap, true);
    const QString skill = m_skillText.trimmed();
    if (!skill.isEmpty())
        system.append(QStringLiteral("\n\n") + skill, Budget::skillCap, true);
    const AiMessage systemMessage = AiMessage::text(AiRole::system, system.text());

    TokenBuffer context(std::max<qint64>(0, available - system.used()));
    if (!request.includeBook)
        return BookContextPlan(systemMessage, QString());

    const QString memory = request.memoryContext.trimmed();
    // With 20000 left, memory may take 5000 and the outline then 3750, a quarter of the other
    // 15000.
    if (!memory.isEmpty())
        context.append(memory, share(Budget::memoryShare, context.remaining()), true);

    // Tests what was written, not `memory`: a memory too long for a tiny cap may have added
    // nothing, and then no blank line is wanted.
    const QString outlineText = (context.text().isEmpty() ? QString() : QStringLiteral("\n\n"))
        + outline(chapters);
    context.append(outlineText, share(Budget::outlineShare, context.remaining()), true);

    const std::optional<BookContextChapter> &open = request.liveOpenChapter;
    // The open chapter is left out because it is passed on separately and would otherwise appear
    // twice. Unreadable ones have only their outline line.
    QList<BookContextChapter> others;
    for (const BookContextChapter &chapter : chapters) {
        if ((!open || chapter.id != open->id) && !chapter.isUnreadable())
            others.append(chapter);
    }
    // The whole book goes in uncut or not at all; the steps below are for a book that does not
    // fit.
    if (fullBookEstimate(others, open) <= context.remaining()) {
        context.append(QStringLiteral("\n\n") + fullBook(others, open));
        return BookContextPlan(systemMessage, context.text());
    }

    if (open) {
        // The share holds back room for excerpts: of 11250 left, the chapter may take 7312, so at
        // least 3938 remain.
        context.append(QStringLiteral("\n\nOpen chapter — current text from the editor:\n")
                + chapterElement(*open),
            share(Budget::openChapterShare, context.remaining()), true);
    }

    if (context.remaining() > 0 && !request.text.trimmed().isEmpty()) {
        QStringList excerpts;
        for (const BookSearchHit &hit : searchBookChapters(chapters, request.text, Budget::excerptHits)) {
            // Hits in the open chapter are dropped after the search, so 8 hits with 3 in that
            // chapter leave 5 excerpts.
            if (open && hit.chapterId == open->id)
                continue;
            excerpts.append(element(QStringLiteral("excerpt"), QStringLiteral("chapterId"),
                hit.chapterId, hit.chapterTitle, hit.context));
        }
        if (!excerpts.isEmpty()) {
            // As the last piece it has no cap of its own and may use all that remains.
            context.append(
                QStringLiteral("\n\nExact excerpts retrieved for the author request:\n") + excerpts.join(u'\n'),
                std::nullopt, true);
        }
    }
    return BookContextPlan(systemMessage, context.text());
}

} // namespace morvane
