/*
 * Maps between slot indexes, pages and scroll offsets by arithmetic on page counts and one fixed
 * pitch. The constructor sums the slots of the chapters before and after once; later calls combine
 * those sums with the lists themselves to find the chapter in a slot. The lists are held by
 * pointer and a Slot points into them, so they must outlive this object and stay unchanged while
 * it is used.
 */
#include "features/editor/domain/canvas_slots.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

const QList<BookCanvasChapter> &orEmpty(const QList<BookCanvasChapter> *chapters)
{
    static const QList<BookCanvasChapter> none;
    return chapters ? *chapters : none;
}

// The chapter of `chapters` holding slot `index` counted from the list's first slot, with the
// page inside it; none when the index lies beyond the list.
std::optional<CanvasSlots::Slot> locate(const QList<BookCanvasChapter> &chapters, int index)
{
    // Each chapter passed takes its slots off the index: with chapters of 3 and 2 slots, index 4
    // becomes 1, the second page of the second chapter. The index must not be negative, or the
    // first chapter would match it.
    for (const BookCanvasChapter &chapter : chapters) {
        if (index < chapter.slotCount())
            return CanvasSlots::Slot { index, &chapter };
        index -= chapter.slotCount();
    }
    return std::nullopt;
}

// The slot after the first chapter of `chapters` counted by estimate, counted from `first`, the
// list's first slot; none when every chapter is counted.
std::optional<int> afterFirstGuess(const QList<BookCanvasChapter> &chapters, int first)
{
    for (const BookCanvasChapter &chapter : chapters) {
        // Added before the check, so the estimated chapter's own slots still count as known: after
        // 3 counted slots and an estimate of 4, the first guessed slot is 7.
        first += chapter.slotCount();
        if (!chapter.counted)
            return first;
    }
    return std::nullopt;
}

} // namespace

// Members are initialised in the order the class declares them, and m_firstGuessedSlot needs
// m_slotsBefore and m_openPageCount, so it must stay declared after both. An estimate before the
// open chapter wins over one after it; with neither, the largest int leaves every real slot
// numbered.
CanvasSlots::CanvasSlots(const QList<BookCanvasChapter> *before, int openPageCount,
    const QList<BookCanvasChapter> *after, double pitch, int firstPageNumber,
    QString openChapterTitle)
    : m_before(before)
    , m_after(after)
    , m_slotsBefore(slotCount(orEmpty(before)))
    , m_slotsAfter(slotCount(orEmpty(after)))
    , m_openPageCount(std::max(1, openPageCount))
    , m_pitch(pitch > 0 ? pitch : 1)
    , m_firstPageNumber(firstPageNumber)
    , m_openTitle(std::move(openChapterTitle))
    , m_firstGuessedSlot(afterFirstGuess(orEmpty(before), 0)
              .value_or(afterFirstGuess(orEmpty(after), m_slotsBefore + m_openPageCount)
                      .value_or(std::numeric_limits<int>::max())))
{ }

int CanvasSlots::slotCount(const QList<BookCanvasChapter> &chapters)
{
    int count = 0;
    for (const BookCanvasChapter &chapter : chapters)
        count += chapter.slotCount();
    return count;
}

CanvasSlots::Slot CanvasSlots::slotAt(int index) const
{
    if (index >= 0 && index < m_slotsBefore)
        return *locate(orEmpty(m_before), index);
    const int openIndex = index - m_slotsBefore;
    if (openIndex >= 0 && openIndex < m_openPageCount)
        return Slot { openIndex, nullptr };
    // A negative index can make locate match the first chapter with a negative page, so the test
    // for index >= 0 discards that result. An index outside the canvas ends at the open chapter's
    // last page.
    if (auto slot = locate(orEmpty(m_after), openIndex - m_openPageCount); slot && index >= 0)
        return *slot;
    return Slot { m_openPageCount - 1, nullptr };
}

std::optional<int> CanvasSlots::pageNumberOf(int index) const
{
    if (orEmpty(m_before).isEmpty() && orEmpty(m_after).isEmpty())
        return m_firstPageNumber + index;
    if (index >= m_firstGuessedSlot)
        return std::nullopt;
    return index + 1;
}

std::optional<QString> CanvasSlots::separatorBelow(int index) const
{
    const int next = index + 1;
    if (next <= 0 || next >= totalSlots())
        return std::nullopt;
    const Slot slot = slotAt(next);
    if (slot.pageIndex != 0)
        return std::nullopt;
    if (slot.isOpenChapter())
        return next == m_slotsBefore ? std::optional<QString>(m_openTitle) : std::nullopt;
    return slot.chapter->title;
}

std::optional<QString> CanvasSlots::chapterIdOfSlot(int index) const
{
    const Slot slot = slotAt(std::clamp(index, 0, totalSlots() - 1));
    if (slot.isOpenChapter())
        return std::nullopt;
    return slot.chapter->chapterId;
}

int CanvasSlots::visibleSlotAt(double offset) const
{
    // With a pitch of 1000, offset 1048 gives slot 2. Offset 0 lies in the top padding and gives
    // 0, which the clamp lifts to 1; clamping as a double keeps the conversion to int in range.
    const double slot = std::floor((offset - kTopPadding) / m_pitch) + 1;
    return int(std::clamp(slot, 1.0, double(totalSlots())));
}

int CanvasSlots::restingSlotAt(double offset, double viewportHeight) const
{
    // With a pitch of 1000 and a viewport of 800, offset 800 puts the reading line at 1080 and
    // picks slot 1, although slot 0 is still under the viewport's top.
    const double slot
        = std::floor((offset + kReadingLine * viewportHeight - kTopPadding) / m_pitch);
    return int(std::clamp(slot, 0.0, double(totalSlots() - 1)));
}

int CanvasSlots::slotAtY(double y) const
{
    if (y < kTopPadding)
        return -1;
    const double slot = std::floor((y - kTopPadding) / m_pitch);
    return slot < totalSlots() ? int(slot) : -1;
}

} // namespace morvane
