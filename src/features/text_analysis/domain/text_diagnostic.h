// A finding in a block's text: spelling is the only kind this system produces, always as an
// error, with a stable id ("hunspell:<block>:<start>:<end>"), a Russian message and up to five
// ranked replacements. Read by the editor's highlights and card and by the agent.
#pragma once

#include "features/text_analysis/domain/text_offset_range.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

enum class DiagnosticKind { spelling };
enum class DiagnosticSeverity { error, warning, information };

class TextSuggestion
{
public:
    TextSuggestion() = default;
    explicit TextSuggestion(QString replacement)
        : m_replacement(std::move(replacement))
    { }
    const QString &replacement() const { return m_replacement; }
    friend bool operator==(const TextSuggestion &, const TextSuggestion &) = default;

private:
    QString m_replacement;
};

class TextDiagnostic
{
public:
    static constexpr int kMaxSuggestions = 5;

    TextDiagnostic() = default;
    TextDiagnostic(QString id, QString blockId, DiagnosticKind kind, DiagnosticSeverity severity,
        TextOffsetRange range, QString message, QList<TextSuggestion> suggestions, QString code,
        QString source);

    // The finding for a word the spelling library does not know.
    static TextDiagnostic unknownWord(const QString &blockId, TextOffsetRange range,
        const QString &word, const QStringList &suggestions);

    const QString &id() const { return m_id; }
    const QString &blockId() const { return m_blockId; }
    DiagnosticKind kind() const { return m_kind; }
    DiagnosticSeverity severity() const { return m_severity; }
    TextOffsetRange range() const { return m_range; }
    const QString &message() const { return m_message; }
    const QList<TextSuggestion> &suggestions() const { return m_suggestions; }
    const QString &code() const { return m_code; }
    const QString &source() const { return m_source; }

    friend bool operator==(const TextDiagnostic &, const TextDiagnostic &) = default;

private:
    QString m_id;
    QString m_blockId;
    DiagnosticKind m_kind = DiagnosticKind::spelling;
    DiagnosticSeverity m_severity = DiagnosticSeverity::error;
    TextOffsetRange m_range;
    QString m_message;
    QList<TextSuggestion> m_suggestions;
    QString m_code;
    QString m_source;
};

} // namespace morvane
