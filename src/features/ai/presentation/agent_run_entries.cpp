/*
 * Turns the timeline of a live agent run into keyed entries. agentRunEntries walks the items in
 * order, asks AgentCorrectionActivity::fromAll what each tool call other than ask_author proposes,
 * and folds calls that propose nothing into tool rows. fromAll picks a reader by tool name, and
 * the reader pairs the call's arguments with its result. The JSON fields are checked for type
 * before they are read, so a misshapen one leaves a text empty, a value unset or an element
 * skipped instead of throwing. Nothing is remembered between calls; the keys follow from the
 * timeline alone.
 */
#include "features/ai/presentation/agent_run_entries.h"

#include "features/ai/domain/agent_failure.h"

#include <nlohmann/json.hpp>

#include <map>

namespace morvane {
namespace {

const QString kAskAuthor = QStringLiteral("ask_author");

// A missing key and a value of another type both give a null QString. The is_string check has to
// come before get, which throws on a type mismatch.
QString textAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return QString();
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return QString();
    return QString::fromStdString(found->get<std::string>());
}

// A missing or unknown kind counts as a replacement.
BookEditKind proposedKind(const Json &object)
{
    const QString kind = textAt(object, "kind");
    if (kind == QLatin1String("insert"))
        return BookEditKind::insert;
    if (kind == QLatin1String("delete"))
        return BookEditKind::delete_;
    return BookEditKind::replace;
}

// index → text from the objects of list `key` of the result that carry an integer "index" and a
// text `field`.
std::map<qint64, QString> indexedTexts(const Json &result, const char *key, const char *field)
{
    std::map<qint64, QString> byIndex;
    if (!result.is_object())
        return byIndex;
    const auto list = result.find(key);
    if (list == result.end() || !list->is_array())
        return byIndex;
    for (const Json &element : *list) {
        if (!element.is_object())
            continue;
        const auto index = element.find("index");
        const auto value = element.find(field);
        if (index == element.end() || !index->is_number_integer() || value == element.end()
            || !value->is_string())
            continue;
        // emplace does not overwrite, so when an index comes twice the first text stays.
        byIndex.emplace(index->get<qint64>(), QString::fromStdString(value->get<std::string>()));
    }
    return byIndex;
}

std::optional<QString> found(const std::map<qint64, QString> &map, qint64 index)
{
    const auto it = map.find(index);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

// Matches each proposed edit with its outcome by position: the result's "edits" and "errors" lists
// name the edit they speak of by "index", so they may be partial or in another order.
QList<AgentCorrectionActivity> batchCorrections(const AgentToolActivity &activity, const Json &result)
{
    const Json &arguments = activity.call.arguments().json();
    QList<AgentCorrectionActivity> corrections;
    if (!arguments.is_object())
        return corrections;
    const auto edits = arguments.find("edits");
    if (edits == arguments.end() || !edits->is_array())
        return corrections;
    const auto ids = indexedTexts(result, "edits", "editId");
    const auto errors = indexedTexts(result, "errors", "error");
    qint64 position = 0;
    for (const Json &edit : *edits) {
        // Counted before the shape check, so a skipped element still uses up its position. With
        // edits [object, 5, object] the last one looks up index 2; counting only objects would
        // give it the outcome of index 1.
        const qint64 p = position++;
        if (!edit.is_object())
            continue;
        AgentCorrectionActivity correction;
        correction.kind = proposedKind(edit);
        correction.anchorQuote = textAt(edit, "anchorQuote");
        correction.replacement = textAt(edit, "replacement");
        correction.reason = textAt(edit, "reason");
        correction.completed = activity.completed;
        correction.editId = found(ids, p);
        // A missing id means failure only once the call is over; until then the correction stays
        // pending.
        correction.failed = activity.completed && !correction.editId;
        if (const std::optional<QString> error = found(errors, p))
            correction.error = withoutExceptionType(*error);
        corrections.append(correction);
    }
    return corrections;
}

// The result of these tools describes one edit directly, with no index. An append takes its text
// from "content" and its kind from the tool, not from the arguments.
AgentCorrectionActivity singleCorrection(const AgentToolActivity &activity, const Json &result, bool append)
{
    const Json &arguments = activity.call.arguments().json();
    AgentCorrectionActivity correction;
    correction.kind = append ? BookEditKind::append : proposedKind(arguments);
    correction.anchorQuote = textAt(arguments, "anchorQuote");
    correction.replacement = textAt(arguments, append ? "content" : "replacement");
    correction.reason = textAt(arguments, "reason");
    correction.isAppend = append;
    correction.completed = activity.completed;
    if (result.is_object() && result.contains("editId") && result.at("editId").is_string())
        correction.editId = textAt(result, "editId");
    if (result.is_object() && result.contains("error") && result.at("error").is_string())
        correction.error = withoutExceptionType(textAt(result, "error"));
    if (activity.completed) {
        const bool markedAsError = activity.result && activity.result->isError();
        // A null error is no error, but a non-null one of any type fails the correction, even
        // beside an editId. In a result not marked as an error, {"editId":"a","error":null}
        // succeeds and {"editId":"a","error":5} fails without an error text.
        const bool hasError = result.is_object() && result.contains("error") && !result.at("error").is_null();
        correction.failed = markedAsError || hasError || !correction.editId;
    }
    return correction;
}

bool isToolNamed(const AgentRunTimelineItem &item, const QString &name)
{
    const auto *tool = std::get_if<AgentRunTimelineTool>(&item);
    return tool && tool->activity.call.name() == name;
}

} // namespace

QList<AgentCorrectionActivity> AgentCorrectionActivity::fromAll(const AgentToolActivity &activity)
{
    // Stands in while the call has no result: a default Json is null, not an object, so the
    // readers find neither ids nor errors in it.
    static const Json kNoResult;
    const Json &result = activity.result ? activity.result->result().json() : kNoResult;
    const QString &name = activity.call.name();
    if (name == QLatin1String("propose_edits"))
        return batchCorrections(activity, result);
    if (name == QLatin1String("propose_edit"))
        return { singleCorrection(activity, result, false) };
    if (name == QLatin1String("propose_append"))
        return { singleCorrection(activity, result, true) };
    return {};
}

AgentCorrectionActivity AgentCorrectionActivity::fromArchived(const AgentChatCorrection &correction)
{
    AgentCorrectionActivity shown;
    if (correction.kind() == QLatin1String("insert"))
        shown.kind = BookEditKind::insert;
    else if (correction.kind() == QLatin1String("delete"))
        shown.kind = BookEditKind::delete_;
    else
        shown.kind = BookEditKind::replace;
    shown.anchorQuote = correction.snippet();
    shown.replacement = correction.replacement();
    shown.reason = correction.reason();
    shown.isAppend = correction.isAppend();
    shown.completed = true;
    shown.editId = correction.editId();
    return shown;
}

QList<AgentRunEntry> agentRunEntries(const QList<AgentRunTimelineItem> &timeline)
{
    QList<AgentRunEntry> entries;
    int texts = 0;
    qsizetype i = 0;
    while (i < timeline.size()) {
        const AgentRunTimelineItem &item = timeline.at(i);
        if (const auto *text = std::get_if<AgentRunTimelineText>(&item)) {
            if (!text->text.trimmed().isEmpty())
                entries.append({ QStringLiteral("agent-run-text-") + QString::number(texts), AgentRunTextEntry { text->text } });
            // Blank items are counted too, so a text that starts blank and fills up later does not
            // shift the keys after it. A blank item followed by "Hi" gives the key
            // agent-run-text-1.
            ++texts;
            ++i;
            continue;
        }
        // Whatever is not text is taken for a tool; with a third alternative in the variant,
        // std::get would throw here.
        const AgentToolActivity &activity = std::get<AgentRunTimelineTool>(item).activity;
        const QString &name = activity.call.name();
        if (name == kAskAuthor) {
            ++i;
            continue;
        }
        const QList<AgentCorrectionActivity> corrections = AgentCorrectionActivity::fromAll(activity);
        if (!corrections.isEmpty()) {
            for (qsizetype c = 0; c < corrections.size(); ++c)
                entries.append({ QStringLiteral("correction-%1-%2").arg(i).arg(c), corrections.at(c) });
            ++i;
            continue;
        }
        // Only direct neighbours are grouped: a text, even a blank one, or an ask_author call in
        // between starts a new row.
        qsizetype end = i + 1;
        while (end < timeline.size() && isToolNamed(timeline.at(end), name))
            ++end;
        const auto &last = std::get<AgentRunTimelineTool>(timeline.at(end - 1)).activity;
        // Keyed by the first call of the group, so the row keeps its key as calls join it. Calls
        // of one tool at 2, 3 and 4 end with end = 5: key tool-2, count 3, showing the call at 4.
        entries.append({ QStringLiteral("tool-%1").arg(i), AgentRunToolEntry { last, int(end - i) } });
        i = end;
    }
    return entries;
}

} // namespace morvane
