// The agent's view of spell checking: all findings of one whole text.
#pragma once

#include "features/text_analysis/domain/text_diagnostic.h"

#include <QFuture>
#include <QList>
#include <QString>

namespace morvane {

struct TextDiagnosticsDocument
{
    QString id;
    QString text;
    qint64 revision = 0;

    friend bool operator==(const TextDiagnosticsDocument &, const TextDiagnosticsDocument &)
        = default;
};

class TextDiagnosticsService
{
public:
    virtual ~TextDiagnosticsService() = default;
    virtual QFuture<QList<TextDiagnostic>> analyze(
        const TextDiagnosticsDocument &document) const = 0;
};

} // namespace morvane
