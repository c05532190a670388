// A question that the agent puts to the author, with the answers it suggests.
#pragma once

#include "core/model/json_value.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvane {

class AgentQuestionOption
{
public:
    AgentQuestionOption(QString label, std::optional<QString> description = std::nullopt)
        : m_label(std::move(label))
        , m_description(std::move(description))
    { }
    const QString &label() const { return m_label; }
    const std::optional<QString> &description() const { return m_description; }
    bool operator==(const AgentQuestionOption &) const = default;

private:
    QString m_label;
    std::optional<QString> m_description;
};

class AgentQuestion
{
public:
    AgentQuestion(QString question, QList<AgentQuestionOption> options, bool multiSelect)
        : m_question(std::move(question))
        , m_options(std::move(options))
        , m_multiSelect(multiSelect)
    { }

    // From the arguments of an "ask_author" call. Options that are not objects with a text
    // label are skipped; a "question" of another type than text throws std::logic_error (the
    // gate has refused such a call before).
    static AgentQuestion fromToolArguments(const JsonValue &arguments);

    // As the model gave it, not trimmed.
    const QString &question() const { return m_question; }
    const QList<AgentQuestionOption> &options() const { return m_options; }
    bool multiSelect() const { return m_multiSelect; }
    bool operator==(const AgentQuestion &) const = default;

private:
    QString m_question;
    QList<AgentQuestionOption> m_options;
    bool m_multiSelect;
};

} // namespace morvane
