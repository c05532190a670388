// What the analysis of one block is asked for and what it gives back.
#pragma once

#include "features/text_analysis/domain/text_diagnostic.h"

#include <QList>
#include <QString>

namespace morvane {

enum class AnalysisMode {
    // Findings without suggestions: the typing path; suggestions come when the card opens.
    interactive,
    // Every finding carries its ranked suggestions (costly: about 0.1 s a misspelt word).
    fullDocument,
};

struct AnalysisRequest
{
    QString documentId;
    QString blockId;
    // The editing controller's document revision when asked (0 for one-shot checks).
    qint64 revision = 0;
    QString text;

    friend bool operator==(const AnalysisRequest &, const AnalysisRequest &) = default;
};

struct AnalysisResult
{
    // In text order.
    QList<TextDiagnostic> diagnostics;

    friend bool operator==(const AnalysisResult &, const AnalysisResult &) = default;
};

} // namespace morvane
