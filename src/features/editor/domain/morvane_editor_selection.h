// The editor's selection across blocks: where it started (base, the anchor end) and where the
// caret is (extent). The base may lie after the extent when the selection was made backwards.
#pragma once

#include <QHashFunctions>
#include <QString>

namespace morvane {

class MorvaneEditorSelection
{
public:
    MorvaneEditorSelection(
        QString baseBlockId, int baseOffset, QString extentBlockId, int extentOffset)
        : m_baseBlockId(std::move(baseBlockId))
        , m_baseOffset(baseOffset)
        , m_extentBlockId(std::move(extentBlockId))
        , m_extentOffset(extentOffset)
    { }

    static MorvaneEditorSelection caret(const QString &blockId, int offset)
    {
        return MorvaneEditorSelection(blockId, offset, blockId, offset);
    }

    const QString &baseBlockId() const { return m_baseBlockId; }
    int baseOffset() const { return m_baseOffset; }
    const QString &extentBlockId() const { return m_extentBlockId; }
    int extentOffset() const { return m_extentOffset; }

    bool isSingleBlock() const { return m_baseBlockId == m_extentBlockId; }
    bool isCollapsed() const { return isSingleBlock() && m_baseOffset == m_extentOffset; }

    bool operator==(const MorvaneEditorSelection &) const = default;

private:
    QString m_baseBlockId;
    int m_baseOffset;
    QString m_extentBlockId;
    int m_extentOffset;
};

inline size_t qHash(const MorvaneEditorSelection &selection, size_t seed = 0)
{
    return qHashMulti(seed, selection.baseBlockId(), selection.baseOffset(),
        selection.extentBlockId(), selection.extentOffset());
}

} // namespace morvane
