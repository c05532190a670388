/*
 * Converts roles to and from their names, and builds, reads and copies messages. Readers walk the
 * parts in order and tell them apart by variant alternative; the copying methods leave the message
 * they are called on unchanged.
 */
#include "features/ai/domain/ai_message.h"

#include "core/base/value_copy.h"
#include "core/model/enum_names.h"

#include <array>

namespace morvane {
namespace {

// Listed in the order of AiRole's enumerators. Both conversions below read this one table, so a
// new role needs its name here.
constexpr std::array<const char *, 4> kRoleNames { "system", "user", "assistant", "tool" };

} // namespace

QString aiRoleName(AiRole role)
{
    return QString::fromLatin1(enumName(kRoleNames, role));
}

std::optional<AiRole> aiRoleFromName(const QString &name)
{
    return enumFromName<AiRole>(kRoleNames, name.toStdString());
}

AiMessage AiMessage::text(AiRole role, const QString &text)
{
    // Appended rather than braced: GCC 12 warns wrongly on an initializer list of variants.
    QList<AiContentPart> parts;
    parts.append(AiTextPart(text));
    return AiMessage(role, std::move(parts));
}

QString AiMessage::plainText() const
{
    QString text;
    for (const AiContentPart &part : m_parts) {
        // get_if gives null for tool calls and tool results, which are skipped that way.
        if (const auto *textPart = std::get_if<AiTextPart>(&part))
            text += textPart->text();
    }
    return text;
}

bool AiMessage::hasToolResult() const
{
    for (const AiContentPart &part : m_parts) {
        if (std::holds_alternative<AiToolResultPart>(part))
            return true;
    }
    return false;
}

AiMessage AiMessage::withRole(AiRole role) const
{
    return copyWithField(*this, &AiMessage::m_role, role);
}

AiMessage AiMessage::withParts(QList<AiContentPart> parts) const
{
    return copyWithField(*this, &AiMessage::m_parts, std::move(parts));
}

} // namespace morvane
