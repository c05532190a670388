/*
 * Builds findings as plain values. A caller passes a word's range and its ranked replacements to
 * one factory, which fills in the fixed kind, severity, code and source.
 */
#include "features/text_analysis/domain/text_diagnostic.h"

namespace morvane {

TextDiagnostic::TextDiagnostic(QString id, QString blockId, DiagnosticKind kind,
    DiagnosticSeverity severity, TextOffsetRange range, QString message,
    QList<TextSuggestion> suggestions, QString code, QString source)
    : m_id(std::move(id))
    , m_blockId(std::move(blockId))
    , m_kind(kind)
    , m_severity(severity)
    , m_range(range)
    , m_message(std::move(message))
    , m_suggestions(std::move(suggestions))
    , m_code(std::move(code))
    , m_source(std::move(source))
{ }

TextDiagnostic TextDiagnostic::unknownWord(const QString &blockId, TextOffsetRange range,
    const QString &word, const QStringList &suggestions)
{
    static const QString source = QStringLiteral("hunspell");
    QList<TextSuggestion> replacements;
    // The list is expected best first, since the cut keeps its head; mid returns a shorter list
    // whole.
    for (const QString &suggestion : suggestions.mid(0, kMaxSuggestions))
        replacements.append(TextSuggestion(suggestion));
    // A word at 4 to 9 in block "b1" gets "hunspell:b1:4:9". The word itself is not part of the
    // id.
    return TextDiagnostic(
        QStringLiteral("%1:%2:%3:%4").arg(source, blockId).arg(range.start()).arg(range.end()),
        blockId, DiagnosticKind::spelling, DiagnosticSeverity::error, range,
        QStringLiteral("Возможно, слово написано с ошибкой: ") + word, replacements,
        QStringLiteral("unknown-word"), source);
}

} // namespace morvane
