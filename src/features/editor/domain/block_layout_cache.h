// The page editor's layouts by block id, each valid while the chapter holds the very block value
// it was made from: typing in one block lays out that block again and no other, and of it only the
// lines the edit can have changed. A change of the typography or of the column width drops them
// all.
#pragma once

#include "features/editor/domain/block_layout.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace morvane {

class BlockLayoutCache
{
public:
    // Empties the cache when the type or the column differs from what it holds.
    void setTypesetting(const ManuscriptTypography &typography, double width);
    const ManuscriptTypography &typography() const { return m_typography; }
    double width() const { return m_width; }

    // The cached layout when it was made from this very value, else a new one (kept).
    std::shared_ptr<const BlockLayout> layoutOf(const MorvaneBlock &block);
    // The layouts of the blocks a structural edit split or took out, as they were: Enter leaves
    // the text after the caret in a block of its own and a joining Backspace puts a block's text
    // after another's, and the block that now holds a long paragraph's text takes the lines it
    // kept from the layout that holds most of it. Held until others are offered (none, once the
    // blocks put in are laid out).
    void offerForBlocksPutIn(QList<std::shared_ptr<const BlockLayout>> layouts);
    // Makes and keeps the layout `layoutOf` would, a few lines at a time until `deadline` has
    // passed: a long paragraph's first layout is made over several calls, each taking up where
    // the one before stopped. True once the block's layout is kept.
    bool layOutBy(const MorvaneBlock &block, const QDeadlineTimer &deadline);
    // Whether `layOutBy` has a block's layout begun and not yet finished.
    bool midLayout() const { return bool(m_steps); }
    // The cached layout of a block id, whatever value it was made from; null when none.
    std::shared_ptr<const BlockLayout> cached(const QString &blockId) const
    {
        return m_layouts.value(blockId);
    }
    void forget(const QString &blockId) { m_layouts.remove(blockId); }
    // Drops the layouts of blocks no longer in the chapter.
    void retainOnly(const QSet<QString> &blockIds);
    void clear()
    {
        m_layouts.clear();
        m_steps.reset();
        m_offered.clear();
    }
    qsizetype size() const { return m_layouts.size(); }

    // How many layouts were made since the cache was created, and how many lines they laid out
    // (a layout made after an edit takes the lines the edit left alone from the one before).
    qint64 builds() const { return m_builds; }
    qint64 linesLaidOut() const { return m_linesLaidOut; }

private:
    QHash<QString, std::shared_ptr<const BlockLayout>> m_layouts;
    QList<std::shared_ptr<const BlockLayout>> m_offered;
    // The layout `layOutBy` has begun and not finished.
    std::shared_ptr<BlockLayout::Steps> m_steps;
    ManuscriptTypography m_typography;
    double m_width = 0;
    qint64 m_builds = 0;
    qint64 m_linesLaidOut = 0;
};

} // namespace morvane
