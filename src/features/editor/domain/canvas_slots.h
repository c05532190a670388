// The page editor's canvas as one strip of equally tall slots: the pages of the chapters before
// the open one, the open chapter's pages, then the pages of the chapters after it. Answers which
// slot lies where, what it shows, its page number and the chapter separators, from counts alone.
#pragma once

#include "features/editor/domain/book_canvas_chapter.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvane {

class CanvasSlots
{
public:
    static constexpr double kTopPadding = 48;
    static constexpr double kBottomPadding = 116;
    // The share of the viewport's height at which a resting canvas picks the page being read.
    static constexpr double kReadingLine = 0.35;

    struct Slot
    {
        int pageIndex = 0;
        // The neighbouring chapter shown in the slot; null for the open chapter.
        const BookCanvasChapter *chapter = nullptr;
        bool isOpenChapter() const { return chapter == nullptr; }
    };

    CanvasSlots() = default;
    CanvasSlots(const QList<BookCanvasChapter> *before, int openPageCount,
        const QList<BookCanvasChapter> *after, double pitch, int firstPageNumber,
        QString openChapterTitle);

    static int slotCount(const QList<BookCanvasChapter> &chapters);

    int slotsBefore() const { return m_slotsBefore; }
    int slotsAfter() const { return m_slotsAfter; }
    int openPageCount() const { return m_openPageCount; }
    int totalSlots() const { return m_slotsBefore + m_openPageCount + m_slotsAfter; }
    double pitch() const { return m_pitch; }
    double contentHeight() const { return kTopPadding + totalSlots() * m_pitch + kBottomPadding; }

    Slot slotAt(int index) const;
    // The number printed on the slot's page: its place on the whole canvas when neighbours are
    // shown, else the open chapter's first book page plus the index. None past a chapter whose
    // count is an estimate: that number is not known yet.
    std::optional<int> pageNumberOf(int index) const;
    // The title of the chapter that begins right below the slot; none inside a chapter.
    std::optional<QString> separatorBelow(int index) const;
    // The neighbouring chapter of a slot (clamped to the canvas); none for the open chapter.
    std::optional<QString> chapterIdOfSlot(int index) const;

    // Scroll offset at which the slot's top meets the viewport's top.
    double offsetOfSlot(int index) const { return kTopPadding + index * m_pitch; }
    // The 1-based slot under the viewport's top at a scroll offset, 1 … totalSlots.
    int visibleSlotAt(double offset) const;
    // The 0-based slot under the reading line of a resting viewport.
    int restingSlotAt(double offset, double viewportHeight) const;
    // The slot whose area (slot top to next slot top) holds a canvas y; -1 outside every slot.
    int slotAtY(double y) const;

private:
    const QList<BookCanvasChapter> *m_before = nullptr;
    const QList<BookCanvasChapter> *m_after = nullptr;
    int m_slotsBefore = 0;
    int m_slotsAfter = 0;
    int m_openPageCount = 1;
    double m_pitch = 1;
    int m_firstPageNumber = 1;
    QString m_openTitle;
    // The first slot whose number is a guess: the one after the first chapter counted by estimate.
    int m_firstGuessedSlot = 0;
};

} // namespace morvane
