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
    // The cached layout of a block id, whatever value it was made from; null when none.
    std::shared_ptr<const BlockLayout> cached(const QString &blockId) const
    {
        return m_layouts.value(blockId);
    }
    void forget(const QString &blockId) { m_layouts.remove(blockId); }
    // Drops the layouts of blocks no longer in the chapter.
    void retainOnly(const QSet<QString> &blockIds);
    void clear() { m_layouts.clear(); }
    qsizetype size() const { return m_layouts.size(); }

    // How many layouts were made since the cache was created, and how many lines they laid out
    // (a layout made after an edit takes the lines the edit left alone from the one before).
    qint64 builds() const { return m_builds; }
    qint64 linesLaidOut() const { return m_linesLaidOut; }

private:
    QHash<QString, std::shared_ptr<const BlockLayout>> m_layouts;
    ManuscriptTypography m_typography;
    double m_width = 0;
    qint64 m_builds = 0;
    qint64 m_linesLaidOut = 0;
};

} // namespace morvane
