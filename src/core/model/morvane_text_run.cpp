#include "core/model/morvane_text_run.h"

#include <QHash>

#include <algorithm>

namespace morvane {
namespace {

// Marks arrive sorted almost always (they come from another run or from a stored chapter), so
// the check is the common path and the sort the exception.
QStringList canonicalMarks(QStringList marks)
{
    bool canonical = true;
    for (qsizetype i = 1; i < marks.size() && canonical; ++i)
        canonical = marks.at(i - 1) < marks.at(i);
    if (canonical)
        return marks;
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    return marks;
}

// The style of marks without metadata, shared by every run made with that mark set on this
// thread. Styles no run holds any more are let go once the table has doubled since the last look.
template <typename Style, typename Pointer>
Pointer internedStyle(QStringList marks)
{
    thread_local QHash<QStringList, Pointer> styles;
    thread_local qsizetype sweepAt = 64;
    if (const auto found = styles.constFind(marks); found != styles.cend())
        return *found;
    if (styles.size() >= sweepAt) {
        styles.removeIf([](const auto &entry) { return entry.value()->ref.loadRelaxed() == 1; });
        sweepAt = std::max<qsizetype>(64, 2 * styles.size());
    }
    auto *style = new Style;
    style->marks = marks;
    const Pointer shared(style);
    styles.insert(std::move(marks), shared);
    return shared;
}

} // namespace

static_assert(sizeof(MorvaneTextRun) == sizeof(QString) + sizeof(void *),
    "a run is its text and a pointer to its style");

MorvaneTextRun::StylePointer MorvaneTextRun::styleOf(QStringList marks, MorvaneMetadata metadata)
{
    if (metadata.isEmpty()) {
        if (marks.isEmpty())
            return {};
        return internedStyle<Style, StylePointer>(std::move(marks));
    }
    auto *style = new Style;
    style->marks = std::move(marks);
    style->metadata = std::move(metadata);
    return StylePointer(style);
}

MorvaneTextRun::MorvaneTextRun(QString text, QStringList marks, MorvaneMetadata metadata)
    : m_text(std::move(text))
    , m_style(styleOf(canonicalMarks(std::move(marks)), std::move(metadata)))
{ }

const QStringList &MorvaneTextRun::marks() const
{
    static const QStringList none;
    return m_style ? m_style->marks : none;
}

const MorvaneMetadata &MorvaneTextRun::metadata() const
{
    static const MorvaneMetadata none;
    return m_style ? m_style->metadata : none;
}

bool MorvaneTextRun::hasMark(const QString &mark) const
{
    const QStringList &set = marks();
    return std::binary_search(set.cbegin(), set.cend(), mark);
}

MorvaneTextRun MorvaneTextRun::withText(QString text) const
{
    MorvaneTextRun copy = *this;
    copy.m_text = std::move(text);
    return copy;
}

MorvaneTextRun MorvaneTextRun::withMarks(QStringList marks) const
{
    MorvaneTextRun copy = *this;
    copy.m_style = styleOf(canonicalMarks(std::move(marks)), metadata());
    return copy;
}

MorvaneTextRun MorvaneTextRun::withMark(const QString &mark) const
{
    const QStringList &set = marks();
    const auto at = std::lower_bound(set.cbegin(), set.cend(), mark);
    if (at != set.cend() && *at == mark)
        return *this;
    QStringList added = set;
    added.insert(at - set.cbegin(), mark);
    MorvaneTextRun copy = *this;
    copy.m_style = styleOf(std::move(added), metadata());
    return copy;
}

MorvaneTextRun MorvaneTextRun::withoutMark(const QString &mark) const
{
    const QStringList &set = marks();
    const auto at = std::lower_bound(set.cbegin(), set.cend(), mark);
    if (at == set.cend() || *at != mark)
        return *this;
    QStringList taken = set;
    taken.removeAt(at - set.cbegin());
    MorvaneTextRun copy = *this;
    copy.m_style = styleOf(std::move(taken), metadata());
    return copy;
}

MorvaneTextRun MorvaneTextRun::withMetadata(MorvaneMetadata metadata) const
{
    MorvaneTextRun copy = *this;
    copy.m_style = styleOf(marks(), std::move(metadata));
    return copy;
}

bool MorvaneTextRun::sharesStyleWith(const MorvaneTextRun &other) const
{
    return m_style == other.m_style
        || (marks() == other.marks() && metadata() == other.metadata());
}

QString MorvaneTextRun::toString() const
{
    return QStringLiteral("MorvaneTextRun(%1 chars, marks: {%2})")
        .arg(m_text.size())
        .arg(marks().join(QStringLiteral(", ")));
}

size_t qHash(const MorvaneTextRun &run, size_t seed) noexcept
{
    // The mark list is canonical (sorted), so an ordered hash of it is independent of the order
    // in which the marks were given.
    return qHashMulti(seed, run.text(), run.marks(), run.metadata());
}

} // namespace morvane
