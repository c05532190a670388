/*
 * Builds an AgentQuestion from the JSON arguments of a tool call, checking each value's type
 * before reading it. A question of the wrong type stops the conversion, while a malformed option
 * or flag is passed over.
 */
#include "features/ai/domain/agent_question.h"

#include "core/model/project_json.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace morvane {

AgentQuestion AgentQuestion::fromToolArguments(const JsonValue &arguments)
{
    const Json &questionValue = arguments.at("question");
    // A null question is let through and becomes an empty string.
    if (!questionValue.is_null() && !questionValue.is_string())
        throw std::logic_error("ask_author: \"question\" is not text");
    const QString question
        = questionValue.is_string() ? json::toQString(questionValue.get<std::string>()) : QString();

    QList<AgentQuestionOption> options;
    const Json &list = arguments.at("options");
    if (list.is_array()) {
        for (const Json &element : list) {
            if (!element.is_object())
                continue;
            const auto label = element.find("label");
            if (label == element.end() || !label->is_string())
                continue;
            const auto description = element.find("description");
            // Without a text description the option is still kept, with nullopt; an empty
            // description gives a present but empty string.
            std::optional<QString> text;
            if (description != element.end() && description->is_string())
                text = json::toQString(description->get<std::string>()).trimmed();
            options.append(AgentQuestionOption(
                json::toQString(label->get<std::string>()).trimmed(), std::move(text)));
        }
    }
    const Json &multiSelect = arguments.at("multiSelect");
    // get<bool>() throws on other JSON types, so the type is tested first; anything but true
    // counts as false.
    return AgentQuestion(question, std::move(options),
        multiSelect.is_boolean() && multiSelect.get<bool>());
}

} // namespace morvane
