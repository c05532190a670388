/*
 * Turns a provider's JSON answer into the options the author can pick, and supplies ready lists
 * that need no answer. Both parsers take their ids from distinctIds and then apply their own
 * order: DeepSeek's by rank, GigaChat's by text with a filter on the name. An absent result means
 * the body had the wrong shape, while an empty list means a valid body with nothing to offer.
 */
#include "features/agent_settings/infrastructure/agent_model_lists.h"

#include "core/model/project_json.h"

#include <algorithm>

namespace morvane {
namespace {

// A wrong outer shape refuses the whole body, but a bad item is only skipped: {"data": [{"id":
// "a"}, 5, {"id": "a"}]} gives just "a".
std::optional<QStringList> distinctIds(const QByteArray &body)
{
    const std::optional<Json> answer = json::parse(body);
    if (!answer || !answer->is_object())
        return std::nullopt;
    const auto data = answer->find("data");
    if (data == answer->end() || !data->is_array())
        return std::nullopt;
    QStringList ids;
    for (const Json &item : *data) {
        if (!item.is_object())
            continue;
        const auto id = item.find("id");
        if (id == item.end() || !id->is_string())
            continue;
        const QString text = QString::fromStdString(id->get<std::string>());
        if (!ids.contains(text))
            ids.append(text);
    }
    return ids;
}

int deepSeekRank(const QString &id)
{
    // Gives 0 for pro, 1 for flash and 2 for the rest. The 2 must not fall below the length of the
    // preferred list, or unknown ids would tie with preferred ones.
    const qsizetype rank = preferredAgentModels(kDeepSeekProviderId).indexOf(id);
    return rank < 0 ? 2 : int(rank);
}

} // namespace

QString deepSeekModelLabel(const QString &id)
{
    if (id == QLatin1String("deepseek-v4-pro"))
        return QStringLiteral("DeepSeek V4 Pro");
    if (id == QLatin1String("deepseek-v4-flash"))
        return QStringLiteral("DeepSeek V4 Flash");
    return id;
}

std::optional<QList<AgentModelOption>> deepSeekModelOptions(const QByteArray &body)
{
    std::optional<QStringList> ids = distinctIds(body);
    if (!ids)
        return std::nullopt;
    // Text order only breaks ties of rank: "abc", flash, pro comes out as pro, flash, "abc".
    std::sort(ids->begin(), ids->end(), [](const QString &a, const QString &b) {
        const int rankA = deepSeekRank(a);
        const int rankB = deepSeekRank(b);
        return rankA != rankB ? rankA < rankB : a < b;
    });
    QList<AgentModelOption> options;
    for (const QString &id : *ids)
        options.append({ id, deepSeekModelLabel(id) });
    return options;
}

std::optional<QList<AgentModelOption>> gigaChatModelOptions(const QByteArray &body)
{
    std::optional<QStringList> ids = distinctIds(body);
    if (!ids)
        return std::nullopt;
    std::sort(ids->begin(), ids->end());
    QList<AgentModelOption> options;
    for (const QString &id : *ids) {
        // The match is case-sensitive, and a list without such ids gives an empty result, not an
        // absent one.
        if (id.startsWith(QLatin1String("GigaChat")))
            options.append({ id, id });
    }
    return options;
}

QList<AgentModelOption> defaultAgentModelOptions(const QString &providerId)
{
    // Only the most preferred GigaChat model is offered here, whereas DeepSeek offers its whole
    // preferred list.
    if (providerId == kGigaChatProviderId)
        return { { QStringLiteral("GigaChat-3-Ultra"), QStringLiteral("GigaChat-3-Ultra") } };
    QList<AgentModelOption> options;
    for (const QString &id : preferredAgentModels(kDeepSeekProviderId))
        options.append({ id, deepSeekModelLabel(id) });
    return options;
}

} // namespace morvane
