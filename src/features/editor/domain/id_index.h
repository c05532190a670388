// Finds the row of a table by the string id the row holds (a block of the open chapter, a laid-out
// block's lines), without holding the id a second time: a cell is the id's hash and the row, 8
// bytes, and a table at most seven eighths full. A chapter at the length limit has tens of
// thousands of blocks; a QHash<QString, int> of their ids took some 44 bytes a block (the ids'
// handles and the hash's spare room), this some 10.
//
// The table answers through `idOf(row)`, the id its caller holds in that row: a cell whose hash
// matches is taken only once the ids are equal, so two ids of one hash are told apart.
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QStringView>

namespace morvane {

class IdIndex
{
public:
    // Room for `rows` ids without growing.
    void reserve(qsizetype rows);
    qsizetype size() const { return m_size; }
    void clear();

    // The row holding `id`, -1 when none.
    template <typename IdOf> int find(QStringView id, const IdOf &idOf) const
    {
        const qsizetype at = probe(hashOf(id), [&](int row) { return idOf(row) == id; });
        return at < 0 ? -1 : m_cells.at(at).row;
    }

    // `row` holds `id` from now on; a row that held it before is found no more (the row given an
    // id last is the one found, as a QHash's insert replaces the value).
    template <typename IdOf> void assign(QStringView id, int row, const IdOf &idOf)
    {
        Q_ASSERT(row >= 0);
        const size_t hash = hashOf(id);
        if (const qsizetype at = probe(hash, [&](int held) { return idOf(held) == id; }); at >= 0)
            m_cells[at].row = row;
        else
            add(hash, row);
    }

    // `row` no longer holds `id`; nothing when another row does.
    void remove(QStringView id, int row);
    // The row holding `id` is `to` now, not `from`.
    void move(QStringView id, int from, int to);

private:
    struct Cell
    {
        quint32 hash = 0;
        qint32 row = -1; // -1: empty
    };

    size_t hashOf(QStringView id) const { return qHash(id, m_seed); }
    // The cell, from `hash`'s own place on, whose row is taken by `match`; -1 at the first empty
    // cell. The table is never full, so an empty cell ends every search.
    template <typename Match> qsizetype probe(size_t hash, const Match &match) const
    {
        if (m_size == 0)
            return -1;
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Cell &cell = m_cells.at(qsizetype(i));
            if (cell.row < 0)
                return -1;
            if (cell.hash == quint32(hash) && match(cell.row))
                return qsizetype(i);
        }
    }
    void add(size_t hash, int row);
    void rehash(qsizetype cells);
    // The cell of `row` under `id`'s hash, -1 when there is none.
    qsizetype cellOf(QStringView id, int row) const;

    QList<Cell> m_cells;
    size_t m_mask = 0;
    qsizetype m_size = 0;
    size_t m_seed = QHashSeed::globalSeed();
};

} // namespace morvane
