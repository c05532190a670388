// The agent's one-shot spell check of a whole text: installs or verifies the shipped dictionary,
// opens a fresh checker, analyses the text as one block with suggestions, and closes the
// checker again. Neither the project dictionary nor the characters' names are consulted. The
// whole check runs on a worker, because suggestions cost about 0.1 s a misspelt word.
#pragma once

#include "features/text_analysis/domain/text_diagnostics_service.h"
#include "features/text_analysis/infrastructure/bundled_russian_dictionary.h"

namespace morvane {

class BundledTextDiagnosticsService : public TextDiagnosticsService
{
public:
    explicit BundledTextDiagnosticsService(
        BundledRussianDictionary dictionary = BundledRussianDictionary());

    QFuture<QList<TextDiagnostic>> analyze(const TextDiagnosticsDocument &document) const override;

    // The blocking form the worker runs.
    static QList<TextDiagnostic> analyzeNow(
        const BundledRussianDictionary &dictionary, const TextDiagnosticsDocument &document);

private:
    BundledRussianDictionary m_dictionary;
};

} // namespace morvane
