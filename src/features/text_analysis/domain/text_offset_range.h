// A stretch of a block's text in UTF-16 code units (QString indices): `start` included, `end`
// excluded.
#pragma once

#include <QtGlobal>

namespace morvane {

class TextOffsetRange
{
public:
    constexpr TextOffsetRange() = default;
    constexpr TextOffsetRange(qsizetype start, qsizetype end)
        : m_start(start)
        , m_end(end)
    { }

    constexpr qsizetype start() const { return m_start; }
    constexpr qsizetype end() const { return m_end; }
    constexpr qsizetype length() const { return m_end - m_start; }
    constexpr bool contains(qsizetype offset) const { return m_start <= offset && offset < m_end; }

    friend constexpr bool operator==(const TextOffsetRange &, const TextOffsetRange &) = default;

private:
    qsizetype m_start = 0;
    qsizetype m_end = 0;
};

} // namespace morvane
