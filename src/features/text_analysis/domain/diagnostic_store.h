// Receives every analysed block's latest findings.
#pragma once

#include "features/text_analysis/domain/text_diagnostic.h"

namespace morvane {

class DiagnosticStore
{
public:
    virtual ~DiagnosticStore() = default;
    virtual void replaceBlock(const QString &blockId, const QList<TextDiagnostic> &diagnostics) = 0;
};

} // namespace morvane
