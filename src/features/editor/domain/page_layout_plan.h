// Where the pages of a chapter break: the page each block starts on, the empty space inserted
// before a block so that it begins at the top of the next page's text area, and the blocks taller
// than a page. Made by PageBreaks::plan; an immutable value.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace morvane {

class PageLayoutPlan
{
public:
    // One page, nothing placed: the plan of an empty chapter.
    PageLayoutPlan() = default;
    // `blockOrder` lists the ids of `pageOfBlock` in block order.
    PageLayoutPlan(int pageCount, QHash<QString, double> spacerBefore, QStringList blockOrder,
        QHash<QString, int> pageOfBlock, QSet<QString> oversized);

    int pageCount() const { return m_pageCount; }
    // Only blocks that start a page after some used space; absent means no spacer.
    const QHash<QString, double> &spacerBefore() const { return m_spacerBefore; }
    double spacerBefore(const QString &blockId) const { return m_spacerBefore.value(blockId); }
    // 0-based page on which each block starts.
    const QHash<QString, int> &pageOfBlock() const { return m_pageOfBlock; }
    // -1 for a block the plan does not know.
    int pageOf(const QString &blockId) const { return m_pageOfBlock.value(blockId, -1); }
    const QStringList &blockOrder() const { return m_blockOrder; }
    const QSet<QString> &oversized() const { return m_oversized; }

    // The block ids of each page in block order; a page no block starts on (it is covered by a
    // block taller than a page) is an empty list.
    QList<QStringList> blockIdsByPage() const;

    friend bool operator==(const PageLayoutPlan &a, const PageLayoutPlan &b);

private:
    int m_pageCount = 1;
    QHash<QString, double> m_spacerBefore;
    QStringList m_blockOrder;
    QHash<QString, int> m_pageOfBlock;
    QSet<QString> m_oversized;
};

size_t qHash(const PageLayoutPlan &plan, size_t seed = 0) noexcept;

} // namespace morvane
