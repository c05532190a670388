// Keeps a block's findings in place while the author types, until the block is checked again:
// findings before the edit stay, findings after it move with their words, and a finding the edit
// reached (its word changed, or a letter now joins it) goes.
#pragma once

#include "features/text_analysis/domain/text_diagnostic.h"

#include <QList>
#include <QString>

namespace morvane {

// `diagnostics` were found in `before`; the result belongs to `after`. Moved findings get the id
// of their new place.
QList<TextDiagnostic> diagnosticsAfterEdit(
    const QList<TextDiagnostic> &diagnostics, const QString &before, const QString &after);

} // namespace morvane
