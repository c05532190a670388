// The book's local history for the agent: snapshots with filters and paging, a chapter as a
// snapshot had it, comparisons with the current text or with the snapshot before, and rolling
// back a page, a chapter or the whole book.
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/ai/application/book_tools.h"
#include "features/ai/domain/book_history.h"

#include <QRegularExpression>

namespace morvane::book_tools {
namespace {

using History = std::shared_ptr<BookHistoryService>;

// Shared by the tools that look a snapshot up. It names list_history so that the agent can fetch a
// current id and retry instead of giving up.
const QString kUnknownSnapshot = QStringLiteral("Снимок не найден. Получите актуальный snapshotId через list_history.");

// Checks the shape alone: 2024-02-30 matches here and is refused later by QDate. parseMoment and
// listHistory share this one pattern, so they agree on which values mean a whole day and which
// mean a moment.
const QRegularExpression &bareDate()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return pattern;
}

// A date alone is local midnight; a time without a zone is local time.
std::optional<UtcTime> parseMoment(const QString &value)
{
    // A bare date is recognised first, because it has no time part and needs midnight filled in.
    // The other two branches expect a full date and time.
    if (bareDate().match(value).hasMatch()) {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        // The pattern lets impossible dates such as 2024-13-01 through, so the calendar check has
        // to stand between it and the conversion.
        if (!date.isValid())
            return std::nullopt;
        return UtcTime::fromDateTime(QDateTime(date, QTime(0, 0)));
    }
    // Looks for a zone at the very end of the value: Z, +03:00 and +0300 all match. The hyphens
    // inside a date do not, since four digits must follow the sign. For example, 2024-03-05T10:00
    // has no zone and goes on to the local branch.
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"));
    if (zone.match(value).hasMatch())
        return UtcTime::parseIso(value);
    // Reached when the value has neither the bare-date shape nor a zone, so Qt reads
    // 2024-03-05T10:00 as ten o'clock on this machine's clock. Text that is not ISO 8601 gives an
    // invalid QDateTime and becomes nullopt, which the caller turns into an error answer.
    const QDateTime local = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!local.isValid())
        return std::nullopt;
    return UtcTime::fromDateTime(local);
}

// These words are part of the contract with the agent: the tool descriptions name added, removed
// and unchanged literally, so a change here must be made there too.
QString kindName(BookHistoryDiffKind kind)
{
    switch (kind) {
    case BookHistoryDiffKind::added:
        return QStringLiteral("added");
    case BookHistoryDiffKind::removed:
        return QStringLiteral("removed");
    // Leaves the switch for the shared return below. With no default branch, the compiler can warn
    // when a new kind is added to the enum and not handled here.
    case BookHistoryDiffKind::unchanged:
        break;
    }
    return QStringLiteral("unchanged");
}

// Long unchanged stretches are cut to their first and last ten words.
QString shortenUnchanged(const QString &segment)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = segment.trimmed().split(spaces, Qt::SkipEmptyParts);
    // The limit is above the 20 words that are kept, so a cut drops at least five. A segment of 24
    // words comes back untouched, with its own whitespace, while one of 25 loses its middle five.
    if (words.size() <= 24)
        return segment;
    // The kept words are joined by single spaces, so line breaks and edge whitespace of a
    // shortened segment are lost. The result is context for the reader and not exact text to
    // search for.
    return words.first(10).join(u' ') + QStringLiteral(" … ") + words.last(10).join(u' ');
}

// Used by both comparison tools, so their segments look the same to the agent. Order is kept,
// because the segments read one after another form the compared text.
Json segmentsJson(const QList<BookHistoryDiffSegment> &segments)
{
    Json list = Json::array();
    for (const BookHistoryDiffSegment &segment : segments) {
        Json item = Json::object();
        item["kind"] = text(kindName(segment.kind));
        // Only unchanged text is shortened. Added and removed words go out in full, since they are
        // the substance of the comparison.
        item["text"] = text(segment.kind == BookHistoryDiffKind::unchanged ? shortenUnchanged(segment.text) : segment.text);
        list.push_back(std::move(item));
    }
    return list;
}

// Checks the arguments before asking the service for anything, then filters the whole list, cuts
// one page from the matches and builds JSON for that page alone. Bad input is returned as an error
// answer the agent can read. The arguments are taken by value because the coroutine can outlive
// the caller's reference.
QFuture<JsonValue> listHistory(History history, JsonValue arguments, QObject *owner)
{
    const std::optional<QString> chapterId = textArgument(arguments, "chapterId");
    std::optional<UtcTime> from;
    std::optional<UtcTime> to;
    // Tells the filter how to treat `to`: a moment given with a time belongs to the period, while
    // the midnight computed for a bare date does not.
    bool toExclusive = false;
    if (const std::optional<QString> value = textArgument(arguments, "from")) {
        from = parseMoment(*value);
        if (!from)
            co_return JsonValue(errorAnswer(QStringLiteral("from должен быть датой или временем в формате ISO 8601.")));
    }
    if (const std::optional<QString> value = textArgument(arguments, "to")) {
        // A bare date is parsed here as well, although its value is replaced below. This step is
        // what rejects an impossible day before addDays is applied to it.
        to = parseMoment(*value);
        if (!to)
            co_return JsonValue(errorAnswer(QStringLiteral("to должен быть датой или временем в формате ISO 8601.")));
        // For a bare date the bound moves to the next local midnight and becomes exclusive. With
        // 2024-03-05 the limit is 2024-03-06 00:00: a snapshot at 23:59:59.999 on the fifth is
        // kept, and one at exactly midnight is not. Stepping by a calendar day avoids assuming
        // that a day has 24 hours.
        if (bareDate().match(*value).hasMatch()) {
            // The whole calendar day, a day across a clock change included.
            const QDate day = QDate::fromString(*value, Qt::ISODate);
            to = UtcTime::fromDateTime(QDateTime(day.addDays(1), QTime(0, 0)));
            toExclusive = true;
        }
    }
    // Equal bounds pass, so a single moment is a valid period. The same bare date in both fields
    // also passes and covers that one day.
    if (from && to && *from > *to)
        co_return JsonValue(errorAnswer(QStringLiteral("Начало периода from не может быть позже to.")));
    // A missing offset starts at the first match. A negative one is refused, unlike limit below,
    // which is quietly brought into range.
    const qint64 offset = integerArgument(arguments, "offset").value_or(0);
    if (offset < 0)
        co_return JsonValue(errorAnswer(QStringLiteral("offset не может быть отрицательным.")));
    // A missing limit means 20, 0 becomes 1 and 500 becomes 100. The lower bound of 1 also keeps
    // paging moving: whenever more matches remain, nextOffset is greater than offset.
    const qint64 limit = std::clamp<qint64>(integerArgument(arguments, "limit").value_or(20), 1, 100);

    const QList<BookHistorySnapshot> snapshots = co_await awaitOn(owner, history->listSnapshots());
    QList<BookHistorySnapshot> kept;
    // Nothing is sorted here. The newest-first order that the tool description promises is the
    // order in which listSnapshots returns the list, and filtering preserves it.
    for (const BookHistorySnapshot &snapshot : snapshots) {
        // A snapshot passes the chapter filter when at least one of its changes concerns that
        // chapter. Without chapterId the test is skipped, and snapshots with no chapter changes
        // stay in the list too.
        if (chapterId && std::none_of(snapshot.changes.begin(), snapshot.changes.end(),
                             [&](const BookHistoryChapterChange &c) { return c.chapterId == *chapterId; }))
            continue;
        if (from && snapshot.occurredAt < *from)
            continue;
        // Both forms are written with the less-than operator. The exclusive form drops a snapshot
        // at or after the bound, the inclusive form drops one strictly after it.
        if (to && (toExclusive ? !(snapshot.occurredAt < *to) : *to < snapshot.occurredAt))
            continue;
        kept.append(snapshot);
    }
    // Counted after filtering, so totalCount is the number of matches and not the size of the
    // whole history.
    const qint64 total = kept.size();
    // Limiting the start to the total makes an offset past the end give an empty page instead of a
    // bad index. With 45 matches and a limit of 20, offset 40 gives first 40 and count 5, while
    // offset 60 gives first 45 and count 0.
    const qint64 first = std::min(offset, total);
    const qint64 count = std::min(limit, total - first);
    Json list = Json::array();
    for (qint64 i = first; i < first + count; ++i) {
        const BookHistorySnapshot &snapshot = kept[i];
        Json item = Json::object();
        item["snapshotId"] = text(snapshot.id);
        item["occurredAt"] = text(snapshot.occurredAt.toIsoString());
        item["title"] = text(snapshot.title);
        item["description"] = text(snapshot.description);
        // The key is left out for a snapshot without a version name, so its presence alone tells
        // the agent that the snapshot is a named one.
        if (snapshot.versionName)
            item["versionName"] = text(*snapshot.versionName);
        // These totals belong to the snapshot as a whole, even when chapterId narrows the chapter
        // list below. The share of one chapter is in its own entry.
        item["wordsAdded"] = snapshot.wordsAdded;
        item["wordsRemoved"] = snapshot.wordsRemoved;
        Json changes = Json::array();
        for (const BookHistoryChapterChange &change : snapshot.changes) {
            // The snapshot was kept because this chapter changed in it; its other chapters would
            // be noise in a filtered answer.
            if (chapterId && change.chapterId != *chapterId)
                continue;
            Json entry = Json::object();
            entry["chapterId"] = text(change.chapterId);
            entry["title"] = text(change.title);
            entry["kind"] = text(change.kind);
            entry["wordsAdded"] = change.wordsAdded;
            entry["wordsRemoved"] = change.wordsRemoved;
            changes.push_back(std::move(entry));
        }
        item["changedChapters"] = std::move(changes);
        list.push_back(std::move(item));
    }
    Json answer = Json::object();
    answer["totalCount"] = total;
    answer["count"] = count;
    answer["offset"] = offset;
    // With 45 matches, offset 20 and limit 20 the sum is 40, so there is more and nextOffset is
    // 40. The next call returns 5, reaches 45 and ends the paging. An offset beyond the end has
    // count 0 and reports no more.
    answer["hasMore"] = offset + count < total;
    if (offset + count < total)
        answer["nextOffset"] = offset + count;
    answer["snapshots"] = std::move(list);
    co_return JsonValue(std::move(answer));
}

// Asks the service twice so that the agent can tell two failures apart: a snapshot id that does
// not exist, and a real snapshot in which the chapter did not exist yet.
QFuture<JsonValue> readChapterSnapshot(History history, JsonValue arguments, QObject *owner)
{
    // A missing id becomes an empty string and goes through the same lookup as any other value.
    // The schema marks it as required, so no separate message is made for its absence.
    const QString snapshotId = textArgument(arguments, "snapshotId").value_or(QString());
    const bool known = co_await awaitOn(owner, history->isKnownSnapshot(snapshotId));
    if (!known)
        co_return JsonValue(errorAnswer(kUnknownSnapshot));
    const std::optional<BookHistoryChapterState> state = co_await awaitOn(
        owner, history->readChapterAt(snapshotId, textArgument(arguments, "chapterId").value_or(QString())));
    if (!state)
        co_return JsonValue(errorAnswer(QStringLiteral("В этом снимке такой главы ещё не было.")));
    // The arguments are handed on whole because the schema's offset, around and maxChars describe
    // the window of text and are not interpreted here.
    co_return JsonValue(chapterWindow(state->chapterId, state->title, state->text, arguments));
}

// Compares the old chapter with the text as it is now. For what one snapshot itself changed,
// diffHistorySnapshot is the counterpart.
QFuture<JsonValue> diffChapterSnapshot(History history, JsonValue arguments, QObject *owner)
{
    const QString snapshotId = textArgument(arguments, "snapshotId").value_or(QString());
    const QString chapterId = textArgument(arguments, "chapterId").value_or(QString());
    // The snapshot is checked first, so that an empty result from the comparison below can be
    // explained by the chapter or the page and not by a wrong snapshot id.
    const bool known = co_await awaitOn(owner, history->isKnownSnapshot(snapshotId));
    if (!known)
        co_return JsonValue(errorAnswer(kUnknownSnapshot));
    // pageId stays optional all the way to the service. Turning its absence into an empty string
    // would lose the difference between comparing a whole chapter and naming a page.
    const std::optional<BookHistoryDiff> diff
        = co_await awaitOn(owner, history->diffWithCurrent(chapterId, snapshotId, textArgument(arguments, "pageId")));
    if (!diff)
        co_return JsonValue(errorAnswer(QStringLiteral(
            "Сравнение недоступно: в снимке нет этой главы, либо pageId не найден в открытой главе.")));
    Json answer = Json::object();
    answer["chapterId"] = text(chapterId);
    answer["chapterTitle"] = text(diff->title);
    answer["wordsAdded"] = diff->wordsAdded;
    answer["wordsRemoved"] = diff->wordsRemoved;
    // Based on the word counters and not on the segments: 3 added and 0 removed is a change, 0 and
    // 0 is none.
    answer["hasChanges"] = diff->wordsAdded > 0 || diff->wordsRemoved > 0;
    answer["segments"] = segmentsJson(diff->segments);
    co_return JsonValue(std::move(answer));
}

// Needs no separate check of the snapshot id, because an empty result from diffSnapshot is itself
// answered as an unknown snapshot.
QFuture<JsonValue> diffHistorySnapshot(History history, JsonValue arguments, QObject *owner)
{
    const QString snapshotId = textArgument(arguments, "snapshotId").value_or(QString());
    const std::optional<QString> chapterId = textArgument(arguments, "chapterId");
    const std::optional<BookHistorySnapshotDiff> diff = co_await awaitOn(owner, history->diffSnapshot(snapshotId, chapterId));
    if (!diff)
        co_return JsonValue(errorAnswer(kUnknownSnapshot));
    // An empty list means something different with a filter. If the agent asked for one chapter,
    // it is told that this chapter did not change; without chapterId the normal answer follows,
    // with a changedChapterCount of 0.
    if (chapterId && diff->chapters.isEmpty()) {
        Json answer = errorAnswer(QStringLiteral("В этом снимке глава с id «") + *chapterId + QStringLiteral("» не изменялась."));
        answer["snapshotId"] = text(snapshotId);
        co_return JsonValue(std::move(answer));
    }
    Json answer = Json::object();
    answer["snapshotId"] = text(diff->snapshotId);
    // Omitted when the service reports no earlier snapshot to compare with.
    if (diff->previousSnapshotId)
        answer["previousSnapshotId"] = text(*diff->previousSnapshotId);
    answer["occurredAt"] = text(diff->occurredAt.toIsoString());
    answer["title"] = text(diff->title);
    answer["description"] = text(diff->description);
    answer["changedChapterCount"] = diff->chapters.size();
    Json chapters = Json::array();
    for (const BookHistorySnapshotChapterDiff &chapter : diff->chapters) {
        Json item = Json::object();
        item["chapterId"] = text(chapter.chapterId);
        item["title"] = text(chapter.title);
        item["kind"] = text(chapter.kind);
        item["wordsAdded"] = chapter.wordsAdded;
        item["wordsRemoved"] = chapter.wordsRemoved;
        item["segments"] = segmentsJson(chapter.segments);
        // The two extra keys appear only for a chapter with a problem, so the agent must treat a
        // missing `readable` as normal. The entry is kept in the list either way, and one problem
        // chapter does not hide the others.
        if (!chapter.problem.isEmpty()) {
            item["readable"] = false;
            item["problem"] = text(chapter.problem);
        }
        chapters.push_back(std::move(item));
    }
    answer["chapters"] = std::move(chapters);
    co_return JsonValue(std::move(answer));
}

// Common ending of the three restore tools. The restore has already been requested when this is
// called; here its result is delivered to the context's owner and turned into JSON. The context is
// used before returning and is not captured by the continuation.
QFuture<JsonValue> restoreResult(
    const ToolExecutionContext &context, QFuture<BookHistoryActionResult> result)
{
    return deliveredTo(context.owner(), result).andThen([](const BookHistoryActionResult &done) {
        // A failure without a message still produces an error answer, with empty text, so it
        // cannot be mistaken for a restore that worked.
        if (!done.success)
            return JsonValue(errorAnswer(done.message.value_or(QString())));
        Json answer = Json::object();
        answer["restored"] = true;
        return JsonValue(std::move(answer));
    });
}

// Builds schemas whose arguments are all plain strings. Properties that need a description or
// another type are added by the caller afterwards, as the read tool does with its integers.
Json namedStringProperties(std::initializer_list<const char *> names)
{
    Json properties = Json::object();
    for (const char *name : names)
        properties[name] = typed("string");
    return properties;
}

} // namespace

QList<MorvaneToolPointer> historyTools(const BookToolDependencies &dependencies)
{
    // The tool handlers below copy this shared pointer, so they keep the service alive and do not
    // depend on the dependencies reference after this function returns.
    const History history = dependencies.history;

    // No required keys are passed with these properties, so list_history can be called with an
    // empty object and then returns the first 20 snapshots.
    Json listProperties = Json::object();
    listProperties["chapterId"] = typed("string");
    listProperties["from"] = typed("string", QStringLiteral("Начало периода включительно, ISO 8601 или YYYY-MM-DD."));
    listProperties["to"] = typed("string", QStringLiteral("Конец периода включительно, ISO 8601 или YYYY-MM-DD."));
    listProperties["offset"] = typed("integer");
    listProperties["limit"] = typed("integer");

    Json readProperties = namedStringProperties({ "snapshotId", "chapterId" });
    readProperties["offset"] = typed("integer");
    readProperties["around"] = typed("integer",
        QStringLiteral("Координата из search_book. Возвращает окно с этим местом посередине вместо чтения с начала главы."));
    readProperties["maxChars"] = typed("integer");

    // The same key is required by all the tools here except list_history. It must match the string
    // literals used in the property lists and in the handlers.
    const QString snapshot = QStringLiteral("snapshotId");
    return {
        makeTool("list_history", ToolRisk::readOnly,
            QStringLiteral("Локальная история книги: снимки от новых к старым с датой, описанием, изменёнными "
                           "главами и счётчиками слов. chapterId оставляет только снимки, где менялась эта "
                           "глава; from и to ограничивают период, offset и limit листают результат. Дата "
                           "YYYY-MM-DD включает соответствующий календарный день целиком. Возвращённый "
                           "snapshotId передаётся в diff_history_snapshot, read_chapter_snapshot, "
                           "diff_chapter_snapshot и инструменты восстановления."),
            objectSchema(std::move(listProperties)),
            [history](const JsonValue &arguments, const ToolExecutionContext &context) {
                return listHistory(history, arguments, context.owner());
            }),
        makeTool("read_chapter_snapshot", ToolRisk::readOnly,
            QStringLiteral("Читает точный текст главы, каким он был в снимке истории snapshotId. Большие главы "
                           "возвращаются частями: передайте nextOffset как offset следующего вызова."),
            objectSchema(std::move(readProperties), { snapshot, QStringLiteral("chapterId") }),
            [history](const JsonValue &arguments, const ToolExecutionContext &context) {
                return readChapterSnapshot(history, arguments, context.owner());
            }),
        makeTool("diff_chapter_snapshot", ToolRisk::readOnly,
            QStringLiteral("Показывает, чем текущий текст главы отличается от снимка snapshotId: пословные "
                           "сегменты added / removed / unchanged (длинные неизменные куски сокращены "
                           "многоточием) и счётчики слов. pageId ограничивает сравнение одной страницей "
                           "открытой главы. Вызывайте перед restore_page / restore_chapter, чтобы объяснить "
                           "автору, что изменится."),
            objectSchema(namedStringProperties({ "snapshotId", "chapterId", "pageId" }), { snapshot, QStringLiteral("chapterId") }),
            [history](const JsonValue &arguments, const ToolExecutionContext &context) {
                return diffChapterSnapshot(history, arguments, context.owner());
            }),
        makeTool("diff_history_snapshot", ToolRisk::readOnly,
            QStringLiteral("Показывает изменения, внесённые именно выбранным снимком истории: сравнивает его с "
                           "непосредственным предыдущим снимком, а не с текущим текстом. Возвращает added / "
                           "removed / unchanged сегменты по всем изменённым главам; chapterId оставляет одну "
                           "главу. Используйте после list_history для вопросов «что было изменено тогда». Для "
                           "сравнения старого состояния с сегодняшним используйте diff_chapter_snapshot."),
            objectSchema(namedStringProperties({ "snapshotId", "chapterId" }), { snapshot }),
            [history](const JsonValue &arguments, const ToolExecutionContext &context) {
                return diffHistorySnapshot(history, arguments, context.owner());
            }),
        makeTool("restore_page", ToolRisk::destructive,
            QStringLiteral("Откатывает одну страницу открытой главы к состоянию снимка snapshotId; остальной "
                           "текст главы не меняется. Текущее состояние остаётся в истории, так что откат "
                           "обратим. pageId возьмите из list_pages, snapshotId — из list_history; перед "
                           "вызовом покажите автору diff_chapter_snapshot с этим pageId."),
            objectSchema(namedStringProperties({ "snapshotId", "pageId" }), { snapshot, QStringLiteral("pageId") }),
            [history](const JsonValue &arguments, const ToolExecutionContext &context) {
                // The service takes the page first and the snapshot second. Both are strings, so
                // the compiler would not notice if they were swapped.
                return restoreResult(context, history->restorePage(textArgument(arguments, "pageId").value_or(QString()),
                    textArgument(arguments, "snapshotId").value_or(QString())));
            }),
        makeTool("restore_chapter", ToolRisk::destructive,
            QStringLiteral("Откатывает главу целиком к состоянию снимка snapshotId. Текущее состояние остаётся "
                           "в истории, так что откат обратим. chapterId возьмите из list_chapters, snapshotId — "
                           "из list_history; перед вызовом покажите автору diff_chapter_snapshot."),
            objectSchema(namedStringProperties({ "snapshotId", "chapterId" }), { snapshot, QStringLiteral("chapterId") }),
            [history](const JsonValue &arguments, const ToolExecutionContext &context) {
                // Same order as for a page: what to restore, then the snapshot to restore it from.
                return restoreResult(context, history->restoreChapter(textArgument(arguments, "chapterId").value_or(QString()),
                    textArgument(arguments, "snapshotId").value_or(QString())));
            }),
        makeTool("restore_book", ToolRisk::destructive,
            QStringLiteral("Откатывает всю книгу — текст всех глав и их порядок — к состоянию снимка snapshotId. "
                           "Главы, созданные после снимка, исчезнут из текущего состояния (но останутся в "
                           "истории), поэтому сначала перечислите автору, что изменится. Текущее состояние "
                           "остаётся в истории, так что откат обратим."),
            objectSchema(namedStringProperties({ "snapshotId" }), { snapshot }),
            [history](const JsonValue &arguments, const ToolExecutionContext &context) {
                // The snapshot id is the whole request, since the book needs no further target.
                return restoreResult(context, history->restoreBook(textArgument(arguments, "snapshotId").value_or(QString())));
            }),
    };
}

} // namespace morvane::book_tools
