#include "features/history/domain/literary_diff.h"

#include "core/text/white_space.h"
#include "features/history/domain/word_counts.h"

#include "core/text/code_points.h"

#include <QByteArray>
#include <QHash>

#include <git2.h>

#include <limits>
#include <optional>
#include <vector>

namespace morvane {
namespace {

using Tokens = QList<QStringView>;
// What each step of the walk does: unchanged advances both texts, removed the older one,
// added the newer one.
using Script = std::vector<LiteraryDiffKind>;

// Tokens turned into small integers, equal exactly when the strings are, so that the table
// compares integers.
void internTokens(const Tokens &older, const Tokens &newer, std::vector<int> &a,
                  std::vector<int> &b)
{
    QHash<QStringView, int> codes;
    codes.reserve(older.size() + newer.size());
    const auto codeOf = [&codes](QStringView token) {
        auto found = codes.constFind(token);
        if (found == codes.constEnd())
            found = codes.insert(token, int(codes.size()));
        return *found;
    };
    a.reserve(older.size());
    for (QStringView token : older)
        a.push_back(codeOf(token));
    b.reserve(newer.size());
    for (QStringView token : newer)
        b.push_back(codeOf(token));
}

Script longestCommonSubsequence(const Tokens &older, const Tokens &newer)
{
    std::vector<int> a;
    std::vector<int> b;
    internTokens(older, newer, a, b);
    const size_t n = a.size();
    const size_t m = b.size();
    const size_t width = m + 1;
    // Plain ints: the cell bound keeps the table near 1 MB, and narrower cells fill slower.
    std::vector<int> table((n + 1) * width, 0);
    const auto at = [&](size_t i, size_t j) -> int & { return table[i * width + j]; };
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1
                                    : std::max(at(i + 1, j), at(i, j + 1));
        }
    }

    Script script;
    script.reserve(n + m);
    size_t i = 0;
    size_t j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            script.push_back(LiteraryDiffKind::unchanged);
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            // On a tie the old word comes first, so a replaced word reads old, then new.
            script.push_back(LiteraryDiffKind::removed);
            ++i;
        } else {
            script.push_back(LiteraryDiffKind::added);
            ++j;
        }
    }
    script.insert(script.end(), n - i, LiteraryDiffKind::removed);
    script.insert(script.end(), m - j, LiteraryDiffKind::added);
    return script;
}

// Above the cell bound the tokens are aligned by git's own diff: Myers' O(ND) search in linear
// space, so a long chapter with a few edits still shows exactly those edits, in time that grows
// with the words and the edits, not with their product (git stops searching a region whose edits
// pass its cost bound and takes the best split found: near minimal, and never quadratic). Each
// token becomes one line holding its code, so lines are equal exactly when tokens are. Within a
// change git lists the removed lines before the added ones, as the table's walk does.
struct GitAlignment
{
    Script script;
    qsizetype older = 0;
    qsizetype newer = 0;

    void keepUntil(qsizetype olderLine, qsizetype newerLine)
    {
        while (older < olderLine && newer < newerLine) {
            script.push_back(LiteraryDiffKind::unchanged);
            ++older;
            ++newer;
        }
    }
};

QByteArray codeLines(const std::vector<int> &codes)
{
    QByteArray lines;
    lines.reserve(qsizetype(codes.size()) * 6);
    char digits[16];
    for (int code : codes) {
        char *end = digits + sizeof digits;
        char *at = end;
        *--at = '\n';
        do {
            *--at = char('0' + code % 10);
            code /= 10;
        } while (code > 0);
        lines.append(at, end - at);
    }
    return lines;
}

std::optional<Script> gitAlignment(const Tokens &older, const Tokens &newer)
{
    // libgit2 keeps its allocator in global state set up by its first initialisation.
    static const bool initialized = git_libgit2_init() > 0;
    if (!initialized)
        return std::nullopt;
    std::vector<int> a;
    std::vector<int> b;
    internTokens(older, newer, a, b);
    const QByteArray olderLines = codeLines(a);
    const QByteArray newerLines = codeLines(b);

    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.context_lines = 0;
    options.interhunk_lines = 0;
    options.flags = GIT_DIFF_FORCE_TEXT;
    GitAlignment alignment;
    alignment.script.reserve(a.size() + b.size());
    const auto line = [](const git_diff_delta *, const git_diff_hunk *, const git_diff_line *line,
                         void *payload) -> int {
        auto &walk = *static_cast<GitAlignment *>(payload);
        if (line->origin == GIT_DIFF_LINE_DELETION) {
            walk.keepUntil(line->old_lineno - 1, std::numeric_limits<qsizetype>::max());
            walk.script.push_back(LiteraryDiffKind::removed);
            ++walk.older;
        } else if (line->origin == GIT_DIFF_LINE_ADDITION) {
            walk.keepUntil(std::numeric_limits<qsizetype>::max(), line->new_lineno - 1);
            walk.script.push_back(LiteraryDiffKind::added);
            ++walk.newer;
        }
        return 0;
    };
    if (git_diff_buffers(olderLines.constData(), size_t(olderLines.size()), nullptr,
                         newerLines.constData(), size_t(newerLines.size()), nullptr, &options,
                         nullptr, nullptr, nullptr, line, &alignment)
        != 0)
        return std::nullopt;
    alignment.keepUntil(qsizetype(a.size()), qsizetype(b.size()));
    if (alignment.older != qsizetype(a.size()) || alignment.newer != qsizetype(b.size()))
        return std::nullopt;
    return std::move(alignment.script);
}

// What remains when git cannot be asked: the common start and end kept, everything between them
// removed and added. Never used while libgit2 works; it keeps a comparison from failing.
Script changedMiddle(const Tokens &older, const Tokens &newer)
{
    const qsizetype n = older.size();
    const qsizetype m = newer.size();
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && older[prefix] == newer[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix
           && older[n - 1 - suffix] == newer[m - 1 - suffix])
        ++suffix;

    Script script;
    script.reserve(size_t(n + m - prefix - suffix));
    script.insert(script.end(), size_t(prefix), LiteraryDiffKind::unchanged);
    script.insert(script.end(), size_t(n - prefix - suffix), LiteraryDiffKind::removed);
    script.insert(script.end(), size_t(m - prefix - suffix), LiteraryDiffKind::added);
    script.insert(script.end(), size_t(suffix), LiteraryDiffKind::unchanged);
    return script;
}

Script scriptOf(const Tokens &older, const Tokens &newer)
{
    if (qint64(older.size()) * qint64(newer.size()) <= LiteraryDiff::kMaxSubsequenceCells)
        return longestCommonSubsequence(older, newer);
    if (std::optional<Script> aligned = gitAlignment(older, newer))
        return std::move(*aligned);
    return changedMiddle(older, newer);
}

// Walks the script, handing each step's token to `visit` with its kind.
template<typename Visit>
void walk(const Script &script, const Tokens &older, const Tokens &newer, Visit &&visit)
{
    qsizetype i = 0;
    qsizetype j = 0;
    for (LiteraryDiffKind kind : script) {
        switch (kind) {
        case LiteraryDiffKind::unchanged:
            visit(kind, older[i++]);
            ++j;
            break;
        case LiteraryDiffKind::removed:
            visit(kind, older[i++]);
            break;
        case LiteraryDiffKind::added:
            visit(kind, newer[j++]);
            break;
        }
    }
}

} // namespace

QList<QStringView> LiteraryDiff::tokens(QStringView text)
{
    QList<QStringView> tokens;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && isWhiteSpace(text[i].unicode()))
        ++i;
    while (i < size) {
        const qsizetype start = i;
        while (i < size && !isWhiteSpace(text[i].unicode()))
            ++i;
        while (i < size && isWhiteSpace(text[i].unicode()))
            ++i;
        tokens.append(text.sliced(start, i - start));
    }
    return tokens;
}

QList<LiteraryDiffPart> LiteraryDiff::words(const QString &older, const QString &newer)
{
    const Tokens a = tokens(older);
    const Tokens b = tokens(newer);
    const Script script = scriptOf(a, b);
    QList<LiteraryDiffPart> parts;
    parts.reserve(qsizetype(script.size()));
    walk(script, a, b, [&parts](LiteraryDiffKind kind, QStringView token) {
        parts.append(LiteraryDiffPart(token.toString(), kind));
    });
    return parts;
}

ProjectHistoryComparison LiteraryDiff::compare(const QString &older, const QString &title,
                                               const QString &newer)
{
    const Tokens a = tokens(older);
    const Tokens b = tokens(newer);
    const Script script = scriptOf(a, b);

    // Tokens of one kind that follow each other in the script also follow each other in their
    // text, so a joined part is one slice of it, from its first token to the end of its last.
    QList<LiteraryDiffPart> parts;
    int added = 0;
    int removed = 0;
    // The removed and the added text between two unchanged parts: one change, whose figures are
    // the words that disappeared and appeared in it, counted as the history counts a snapshot.
    // So a paragraph's last word, which gains a blank when text is written after it, is not
    // also counted as removed and added again.
    QStringView changeRemoved;
    QStringView changeAdded;
    const auto settleChange = [&] {
        if (changeRemoved.isEmpty() || changeAdded.isEmpty()) {
            removed += wordCount(changeRemoved);
            added += wordCount(changeAdded);
        } else {
            const WordDelta delta
                = wordCountsDelta(countWords(changeRemoved), countWords(changeAdded));
            removed += delta.removed;
            added += delta.added;
        }
        changeRemoved = {};
        changeAdded = {};
    };
    const QChar *start = nullptr;
    const QChar *end = nullptr;
    LiteraryDiffKind current = LiteraryDiffKind::unchanged;
    const auto flush = [&] {
        if (!start)
            return;
        const QStringView slice(start, end - start);
        parts.append(LiteraryDiffPart(slice.toString(), current));
        // Removed (or added) slices of one change may alternate with the other kind, but in their
        // own text they follow each other with nothing between.
        const auto extend = [&slice](QStringView &change) {
            change = change.isEmpty() ? slice
                                      : QStringView(change.data(), slice.data() + slice.size());
        };
        if (current == LiteraryDiffKind::removed)
            extend(changeRemoved);
        else if (current == LiteraryDiffKind::added)
            extend(changeAdded);
        else
            settleChange();
    };
    walk(script, a, b, [&](LiteraryDiffKind kind, QStringView token) {
        if (start && kind == current) {
            end = token.data() + token.size();
            return;
        }
        flush();
        current = kind;
        start = token.data();
        end = token.data() + token.size();
    });
    flush();
    settleChange();
    return ProjectHistoryComparison(title, std::move(parts), added, removed);
}

} // namespace morvane
