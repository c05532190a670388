#include "features/editor/domain/id_index.h"

#include <utility>

namespace morvane {
namespace {

// The fewest cells, a power of two, that hold `rows` at most seven eighths full.
qsizetype cellsFor(qsizetype rows)
{
    qsizetype cells = 16;
    while (cells / 8 * 7 < rows)
        cells *= 2;
    return cells;
}

} // namespace

void IdIndex::reserve(qsizetype rows)
{
    if (cellsFor(rows) > m_cells.size())
        rehash(cellsFor(rows));
}

void IdIndex::clear()
{
    m_cells = {};
    m_mask = 0;
    m_size = 0;
}

void IdIndex::add(size_t hash, int row)
{
    if (cellsFor(m_size + 1) > m_cells.size())
        rehash(cellsFor(m_size + 1));
    size_t i = hash & m_mask;
    while (m_cells.at(qsizetype(i)).row >= 0)
        i = (i + 1) & m_mask;
    m_cells[qsizetype(i)] = Cell { quint32(hash), row };
    ++m_size;
}

void IdIndex::rehash(qsizetype cells)
{
    QList<Cell> before = std::exchange(m_cells, QList<Cell>(cells));
    m_mask = size_t(cells - 1);
    // Only the low bits of a hash place a cell, and they are all kept: no id is hashed again.
    for (const Cell &cell : std::as_const(before)) {
        if (cell.row < 0)
            continue;
        size_t i = cell.hash & m_mask;
        while (m_cells.at(qsizetype(i)).row >= 0)
            i = (i + 1) & m_mask;
        m_cells[qsizetype(i)] = cell;
    }
}

qsizetype IdIndex::cellOf(QStringView id, int row) const
{
    return probe(hashOf(id), [row](int held) { return held == row; });
}

void IdIndex::remove(QStringView id, int row)
{
    const qsizetype at = cellOf(id, row);
    if (at < 0)
        return;
    // The cells after it that it kept from their own place move back, so that a lookup still
    // ends at the first empty cell.
    size_t hole = size_t(at);
    for (size_t i = (hole + 1) & m_mask; m_cells.at(qsizetype(i)).row >= 0; i = (i + 1) & m_mask) {
        const size_t home = m_cells.at(qsizetype(i)).hash & m_mask;
        if (((i - home) & m_mask) >= ((i - hole) & m_mask)) {
            m_cells[qsizetype(hole)] = m_cells.at(qsizetype(i));
            hole = i;
        }
    }
    m_cells[qsizetype(hole)] = Cell {};
    --m_size;
}

void IdIndex::move(QStringView id, int from, int to)
{
    const qsizetype at = cellOf(id, from);
    if (at >= 0)
        m_cells[at].row = to;
}

} // namespace morvane
