#include "features/editor/domain/editor_block_list.h"

#include "core/base/log.h"
#include "core/model/morvane_block_keys.h"

#include <algorithm>

namespace morvane {
namespace {

qsizetype countProposals(const QList<MorvaneBlock> &blocks, qsizetype start, qsizetype count)
{
    return std::count_if(
        blocks.cbegin() + start, blocks.cbegin() + start + count, MorvaneBlockKeys::isProposal);
}

} // namespace

EditorBlockList::EditorBlockList(const QList<MorvaneBlock> &blocks)
    : m_blocks(blocks)
    , m_proposalCount(countProposals(blocks, 0, blocks.size()))
{
    m_slotOf.reserve(blocks.size());
    m_slots.resize(blocks.size(), -1);
    m_places.reserve(blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i)
        takeSlot(blocks.at(i).id(), i);
}

namespace {

// A lookup that would bring its place up to date through more shifts than this writes every place
// anew instead. The blocks being edited are looked up every few shifts and never do: while the
// author types, the places are written anew only when the shifts kept outnumber the blocks
// kShiftsKeptPerBlock times over.
constexpr qsizetype kMaxShiftsWalked = 64;
constexpr qsizetype kShiftsKeptPerBlock = 4;

} // namespace

qsizetype EditorBlockList::indexOf(const QString &id) const
{
    qsizetype index = -1;
    const int slot = m_slotOf.find(id, [&](int held) {
        index = placeOf(held);
        return index >= 0 ? QStringView(m_blocks.at(index).id()) : QStringView();
    });
    return slot >= 0 ? index : -1;
}

qsizetype EditorBlockList::placeOf(int slot) const
{
    Place &place = m_places[slot];
    if (m_shifts.size() - place.shifts > kMaxShiftsWalked)
        rebuildPlaces();
    qsizetype index = place.index;
    for (qsizetype i = place.shifts; i < m_shifts.size(); ++i) {
        if (index >= m_shifts.at(i).from)
            index += m_shifts.at(i).by;
    }
    if (index >= 0 && index < m_slots.size() && m_slots.at(index) == slot) {
        place = Place { qint32(index), qint32(m_shifts.size()) };
        return index;
    }
    // Never expected: places that do not match the list are written anew. Said aloud, because
    // lookups that keep landing here cost a pass over the chapter each.
    qCWarning(lcEditor).noquote() << "Список абзацев: место абзаца в ячейке" << slot
                                  << "не сошлось, места записаны заново";
    rebuildPlaces();
    index = m_places.at(slot).index;
    return index >= 0 && index < m_slots.size() && m_slots.at(index) == slot ? index : -1;
}

void EditorBlockList::replace(
    qsizetype start, qsizetype count, const QList<MorvaneBlock> &replacement)
{
    Q_ASSERT(start >= 0 && count >= 0 && start + count <= m_blocks.size());
    m_proposalCount += countProposals(replacement, 0, replacement.size())
        - countProposals(m_blocks, start, count);

    // Blocks rewritten under their own ids at the head of the range keep their slots and places:
    // all of them when typing, the first half of the paragraph on Enter and its undo.
    const qsizetype common = std::min(count, replacement.size());
    qsizetype kept = 0;
    while (kept < common && m_blocks.at(start + kept).id() == replacement.at(kept).id())
        ++kept;
    for (qsizetype i = start + kept; i < start + count; ++i)
        releaseSlot(i);
    if (count != replacement.size()) {
        // One shift of the blocks after the range, not two: Enter in a long chapter moves them.
        const qsizetype by = replacement.size() - count;
        if (by > 0) {
            m_blocks.insert(start + count, by, MorvaneBlock());
            m_slots.insert(start + count, by, -1);
        } else {
            m_blocks.remove(start + replacement.size(), -by);
            m_slots.remove(start + replacement.size(), -by);
        }
        m_shifts.append({ start + count, by });
    }
    std::copy(replacement.cbegin(), replacement.cend(), m_blocks.begin() + start);
    for (qsizetype i = kept; i < replacement.size(); ++i)
        takeSlot(replacement.at(i).id(), start + i);
    if (m_shifts.size() > std::max(kMaxShiftsWalked, kShiftsKeptPerBlock * m_blocks.size()))
        rebuildPlaces();
}

QString EditorBlockList::idBefore(qsizetype index) const
{
    return index > 0 ? m_blocks.at(index - 1).id() : QString();
}

QString EditorBlockList::savedIdBefore(qsizetype index) const
{
    for (qsizetype i = index - 1; i >= 0; --i) {
        if (!MorvaneBlockKeys::isProposal(m_blocks.at(i)))
            return m_blocks.at(i).id();
    }
    return QString();
}

void EditorBlockList::takeSlot(const QString &id, qsizetype index)
{
    int slot;
    if (m_freeSlots.isEmpty()) {
        slot = int(m_places.size());
        m_places.append(Place {});
    } else {
        slot = m_freeSlots.takeLast();
    }
    m_places[slot] = Place { qint32(index), qint32(m_shifts.size()) };
    m_slots[index] = slot;
    m_slotOf.assign(id, slot, [this](int held) {
        const qsizetype at = placeOf(held);
        return at >= 0 ? QStringView(m_blocks.at(at).id()) : QStringView();
    });
}

void EditorBlockList::releaseSlot(qsizetype index)
{
    const int slot = m_slots.at(index);
    // The id stays found when another block holds it (a list read with an id twice).
    m_slotOf.remove(m_blocks.at(index).id(), slot);
    m_freeSlots.append(slot);
}

void EditorBlockList::rebuildPlaces() const
{
    m_shifts.clear();
    Place *places = m_places.data();
    const int *slotAt = m_slots.constData();
    // A list being replaced has no slot yet where its new blocks go.
    for (qsizetype i = 0, size = m_slots.size(); i < size; ++i) {
        if (slotAt[i] >= 0)
            places[slotAt[i]] = Place { qint32(i), 0 };
    }
}

} // namespace morvane
