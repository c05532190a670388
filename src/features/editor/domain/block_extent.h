// One measured block for page planning: its id, the height it takes including its spacing to the
// next block, and whether it must start a page.
#pragma once

#include <QString>

namespace morvane {

class BlockExtent
{
public:
    BlockExtent(QString id, double height, bool pageBreakBefore = false)
        : m_id(std::move(id))
        , m_height(height)
        , m_pageBreakBefore(pageBreakBefore)
    { }

    const QString &id() const { return m_id; }
    double height() const { return m_height; }
    bool pageBreakBefore() const { return m_pageBreakBefore; }

    // "BlockExtent(b1, 412.5)", for logs and test output.
    QString toString() const
    {
        return QStringLiteral("BlockExtent(%1, %2)").arg(m_id).arg(m_height, 0, 'f', 1);
    }

    bool operator==(const BlockExtent &) const = default;

private:
    QString m_id;
    double m_height;
    bool m_pageBreakBefore;
};

} // namespace morvane
