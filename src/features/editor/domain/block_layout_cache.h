// The page editor's layouts by block id, each valid while the chapter holds the very block value
// it was made from: typing in one block lays out that block again and no other, and of it only the
// lines the edit can have changed. A change of the typography or of the column width drops them
// all.
//
// Only the layouts used last are held whole, up to a budget of characters: the pages on screen,
// those around them and the block with the caret. Of every other block only its lines' count and
// height are kept, which is all page planning asks; its layout, with the glyphs shaped from its
// text (three times the text's own size), is made again the moment it is asked for, line for
// line as it was. Held for a whole chapter at the length limit, the layouts took six times what a
// bare text edit holding the same text takes.
//
// Once a frame of the whole screen is drawn, only the layouts it drew and those used last within
// a smaller budget stay held: held whole, the layouts of the sixty pages read last, or of those
// laid out last to plan the pages, took a seventh of what a text edit takes for a whole chapter
// at the length limit. A key's or the caret's own frame lets none go.
#pragma once

#include "features/editor/domain/block_layout.h"
#include "features/editor/domain/id_index.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <memory>
#include <utility>

namespace morvane {

class BlockLayoutCache
{
public:
    // The characters of text whose layouts are held whole until a frame of the whole screen is
    // drawn: some sixty pages, whatever a chapter's planning, a search or a run of keys uses
    // meanwhile.
    static constexpr qsizetype kHeldCharacters = 150'000;
    // The characters of text whose layouts stay held past a frame of the whole screen, besides
    // those it drew: some fifteen pages, the pages just scrolled back over.
    static constexpr qsizetype kUsedCharacters = 24'000;
    // Every layout is held, as long as its block is in the chapter.
    static constexpr qsizetype kHoldAll = std::numeric_limits<qsizetype>::max();

    // Every layout stays held when all are held.
    explicit BlockLayoutCache(qsizetype heldCharacters = kHeldCharacters)
        : BlockLayoutCache(
              heldCharacters, heldCharacters == kHoldAll ? kHoldAll : kUsedCharacters)
    { }
    BlockLayoutCache(qsizetype heldCharacters, qsizetype usedCharacters)
        : m_budget(heldCharacters)
        , m_usedBudget(usedCharacters)
    { }

    // Empties the cache when the type or the column differs from what it holds.
    void setTypesetting(const ManuscriptTypography &typography, double width);
    const ManuscriptTypography &typography() const { return m_typography; }
    double width() const { return m_width; }

    // The layout of this very value: the one held, made again when it was let go, or a new one
    // (taking the lines an edit left alone from the layout of the block's value before). It is
    // held as the one used last.
    std::shared_ptr<const BlockLayout> layoutOf(const MorvaneBlock &block);
    // The layouts of the blocks a structural edit split or took out, as they were: Enter leaves
    // the text after the caret in a block of its own and a joining Backspace puts a block's text
    // after another's, and the block that now holds a long paragraph's text takes the lines it
    // kept from the layout that holds most of it. Held until others are offered (none, once the
    // blocks put in are laid out).
    void offerForBlocksPutIn(QList<std::shared_ptr<const BlockLayout>> layouts);
    // How much of a block edited a frame can show, in the layout's pixels: where an edit leaves
    // no line below it to lend (Enter near a long paragraph's start, and the Backspace joining it
    // again, shift every line after the edit; a letter in prose that repeats its sentences moves
    // every break below it), the lines down to that far below the edit are laid out at once and
    // held as the block's, and the rest a few at a time by `layOutRestBy`. None (0): laid out
    // whole at once.
    void setShownHeight(double height) { m_shownHeight = height; }
    // Whether a block's layout holds only its first lines, the rest being laid out.
    bool layingOutRest() const { return bool(m_rest); }
    QString restBlockId() const { return m_rest ? m_rest->block().id() : QString(); }
    // Lays out more of the rest, until `deadline` has passed; true once the block's whole layout
    // is held (its lines, more than those held before, are to be planned again).
    bool layOutRestBy(const QDeadlineTimer &deadline);
    // The lines of this very value, without making its layout again when it was let go.
    BlockLines linesOf(const MorvaneBlock &block);
    // Makes and keeps the layout `layoutOf` would, a few lines at a time until `deadline` has
    // passed: a long paragraph's first layout is made over several calls, each taking up where
    // the one before stopped. True once the block's layout is kept.
    bool layOutBy(const MorvaneBlock &block, const QDeadlineTimer &deadline);
    // Whether `layOutBy` has a block's layout begun and not yet finished.
    bool midLayout() const { return bool(m_steps); }
    // The layout of a block id, whatever value it was made from, made again when it was let go,
    // and held as the one used last; null when the block was never laid out.
    std::shared_ptr<const BlockLayout> cached(const QString &blockId) const;
    // The layout of a block id when it is held, without making it again or counting it used.
    std::shared_ptr<const BlockLayout> held(const QString &blockId) const;
    // The lines of a block id, whatever value they were laid out from.
    std::optional<BlockLines> linesOfBlock(const QString &blockId) const;
    void forget(const QString &blockId);
    // Drops the layouts of blocks no longer in the chapter.
    void retainOnly(const QSet<QString> &blockIds);
    void clear();
    // The blocks laid out, their layouts held or not.
    qsizetype size() const { return m_entries.size(); }

    // The blocks whose layouts are held whole, used longest ago first, and their characters.
    QStringList heldBlocks() const;
    qsizetype heldCharacters() const { return m_heldCharacters; }
    // The blocks whose layouts are held as used, within their own budget, used longest ago first
    // (none are named while every layout is held), and their characters.
    QStringList usedBlocks() const;
    qsizetype usedCharacters() const { return m_usedCharacters; }
    // A frame of the whole screen is drawn: of the layouts used before it, only the last within
    // their budget stay held; those it used stay, whatever their length (every block shown, the
    // caret's, the block typed in). Until then, those used are held within the budget of the
    // layouts held.
    void frameDrawn();

    // How many layouts were made since the cache was created, and how many lines they laid out
    // (a layout made after an edit takes the lines the edit left alone from the one before).
    qint64 builds() const { return m_builds; }
    qint64 linesLaidOut() const { return m_linesLaidOut; }

private:
    QList<std::shared_ptr<const BlockLayout>> m_offered;
    // Every block laid out has one, and a chapter at the length limit tens of thousands: the
    // layouts held, a few hundred at most, are kept apart (m_layouts).
    struct Entry
    {
        // The value the lines were laid out from; a layout held for the block is of this value.
        MorvaneBlock block;
        // Its lines: how many, and their height and the space below as m_looks holds them.
        int count = 0;
        int look = 0;
    };
    Entry entryOf(const MorvaneBlock &block, const BlockLines &lines) const;
    BlockLines linesOf(const Entry &entry) const;
    // The entry of a block id; null when it was never laid out.
    const Entry *findEntry(const QString &blockId) const;
    // Writes down the lines of a block laid out, in place of those of any value it had before.
    void putEntry(const MorvaneBlock &block, const BlockLines &lines) const;
    void removeEntry(const QString &blockId);
    struct Held
    {
        QString blockId;
        qsizetype characters = 0;
        // The frame it was last used in, for the layouts used.
        quint32 frame = 0;
    };

    // Keeps a layout just made for its block, as the one used last.
    void keep(const std::shared_ptr<const BlockLayout> &layout) const;
    // Counts a held layout as the one used last, letting go of those used longest ago past the
    // budget; the one used last is held whatever its length. A frame drawn lets go of those used
    // longest ago past their own budget.
    void use(const QString &blockId, qsizetype characters) const;
    void dropHeld(const QString &blockId) const;
    // Whether the layouts used are held within a budget of their own.
    bool holdsUsedApart() const { return m_usedBudget < m_budget; }
    void counted(const BlockLayout &layout) const;

    // Layouts are made again and let go of by whatever reads them, through a cache it only reads.
    // The entries lie one after another, found by their blocks' ids: under 30 bytes a block laid
    // out, where a QHash<QString, Entry> took some 58.
    mutable QList<Entry> m_entries;
    mutable IdIndex m_entryRows;
    // The line heights and spaces below of the blocks laid out, a few for a chapter (one for
    // each type of block): each entry names one, 16 bytes less than holding them.
    mutable QList<std::pair<double, double>> m_looks;
    mutable QHash<QString, std::shared_ptr<const BlockLayout>> m_layouts;
    mutable QList<Held> m_held;
    mutable qsizetype m_heldCharacters = 0;
    qsizetype m_budget = kHeldCharacters;
    // The layouts held as used, when they have a budget of their own.
    mutable QList<Held> m_used;
    mutable qsizetype m_usedCharacters = 0;
    qsizetype m_usedBudget = kUsedCharacters;
    quint32 m_frame = 0;
    // The layout `layOutBy` has begun and not finished.
    std::shared_ptr<BlockLayout::Steps> m_steps;
    // The block whose first lines alone are held, and its layout being finished.
    std::shared_ptr<BlockLayout::Steps> m_rest;
    double m_shownHeight = 0;
    // Holds the lines laid out of a block whose rest is being laid out.
    void keepShown(const std::shared_ptr<const BlockLayout> &shown) const;
    // Lays out the rest at once, when the block's first lines alone would not answer.
    void finishRest();
    ManuscriptTypography m_typography;
    double m_width = 0;
    mutable qint64 m_builds = 0;
    mutable qint64 m_linesLaidOut = 0;
};

} // namespace morvane
