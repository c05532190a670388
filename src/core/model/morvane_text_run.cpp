#include "core/model/morvane_text_run.h"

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

} // namespace

MorvaneTextRun::MorvaneTextRun(QString text, QStringList marks, MorvaneMetadata metadata)
    : m_text(std::move(text))
    , m_marks(canonicalMarks(std::move(marks)))
    , m_metadata(std::move(metadata))
{ }

bool MorvaneTextRun::hasMark(const QString &mark) const
{
    return std::binary_search(m_marks.cbegin(), m_marks.cend(), mark);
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
    copy.m_marks = canonicalMarks(std::move(marks));
    return copy;
}

MorvaneTextRun MorvaneTextRun::withMark(const QString &mark) const
{
    const auto at = std::lower_bound(m_marks.cbegin(), m_marks.cend(), mark);
    if (at != m_marks.cend() && *at == mark)
        return *this;
    MorvaneTextRun copy = *this;
    copy.m_marks.insert(at - m_marks.cbegin(), mark);
    return copy;
}

MorvaneTextRun MorvaneTextRun::withoutMark(const QString &mark) const
{
    const auto at = std::lower_bound(m_marks.cbegin(), m_marks.cend(), mark);
    if (at == m_marks.cend() || *at != mark)
        return *this;
    MorvaneTextRun copy = *this;
    copy.m_marks.removeAt(at - m_marks.cbegin());
    return copy;
}

MorvaneTextRun MorvaneTextRun::withMetadata(MorvaneMetadata metadata) const
{
    MorvaneTextRun copy = *this;
    copy.m_metadata = std::move(metadata);
    return copy;
}

bool MorvaneTextRun::sharesStyleWith(const MorvaneTextRun &other) const
{
    return m_marks == other.m_marks && m_metadata == other.m_metadata;
}

QString MorvaneTextRun::toString() const
{
    return QStringLiteral("MorvaneTextRun(%1 chars, marks: {%2})")
        .arg(m_text.size())
        .arg(m_marks.join(QStringLiteral(", ")));
}

size_t qHash(const MorvaneTextRun &run, size_t seed) noexcept
{
    // The mark list is canonical (sorted), so an ordered hash of it is independent of the order
    // in which the marks were given.
    return qHashMulti(seed, run.text(), run.marks(), run.metadata());
}

} // namespace morvane
