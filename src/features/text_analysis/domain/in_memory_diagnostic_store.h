// The latest findings of each block, kept in memory until the block is analysed again.
#pragma once

#include "features/text_analysis/domain/diagnostic_store.h"

#include <QHash>

namespace morvane {

class InMemoryDiagnosticStore : public DiagnosticStore
{
public:
    void replaceBlock(const QString &blockId, const QList<TextDiagnostic> &diagnostics) override
    {
        m_byBlock.insert(blockId, diagnostics);
    }

    QList<TextDiagnostic> block(const QString &blockId) const { return m_byBlock.value(blockId); }
    bool hasBlock(const QString &blockId) const { return m_byBlock.contains(blockId); }
    const QHash<QString, QList<TextDiagnostic>> &blocks() const { return m_byBlock; }

private:
    QHash<QString, QList<TextDiagnostic>> m_byBlock;
};

} // namespace morvane
