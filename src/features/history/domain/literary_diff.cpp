#include "features/history/domain/literary_diff.h"

#include "core/text/white_space.h"

#include <QHash>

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

int LiteraryDiff::tokenCount(QStringView text)
{
    int count = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool word = !isWhiteSpace(c.unicode());
        count += word && !inWord;
        inWord = word;
    }
    return count;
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
    const QChar *start = nullptr;
    const QChar *end = nullptr;
    LiteraryDiffKind current = LiteraryDiffKind::unchanged;
    const auto flush = [&] {
        if (start)
            parts.append(LiteraryDiffPart(QString(start, end - start), current));
    };
    walk(script, a, b, [&](LiteraryDiffKind kind, QStringView token) {
        added += kind == LiteraryDiffKind::added;
        removed += kind == LiteraryDiffKind::removed;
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
    return ProjectHistoryComparison(title, std::move(parts), added, removed);
}

} // namespace morvane
