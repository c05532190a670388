// The agent's search over the whole book, and its long-term memory of the book.
#include "core/base/delivered_to.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/ai/application/book_tools.h"
#include "features/memory/application/book_memory.h"

#include <QPointer>

namespace morvane::book_tools {

// Passes the query to the book search and turns its hits into JSON, keeping their order. No
// matches gives an empty array and not an error.
MorvaneToolPointer searchTool(const BookToolDependencies &dependencies)
{
    Json properties = Json::object();
    properties["query"] = typed("string");
    properties["limit"] = typed("integer");
    return makeTool("search_book", ToolRisk::readOnly,
        QStringLiteral("Ищет по тексту всей книги, включая закрытые главы. Возвращает точные цитаты "
                       "(годятся как anchorQuote для create_note и propose_edit), контекст вокруг них и "
                       "offset — координату находки в тексте главы. Чтобы прочитать больше вокруг "
                       "находки, передайте этот offset в read_chapter как around. Используйте перед "
                       "любой правкой не в открытой главе и для поиска упоминаний персонажей, мест и "
                       "событий."),
        objectSchema(std::move(properties), { QStringLiteral("query") }),
        [search = dependencies.search](const JsonValue &arguments, const ToolExecutionContext &context) {
            // A limit outside 1 to 20 is pulled into the range and not refused: 50 becomes 20 and
            // 0 becomes 1, while a missing one means 8. Clamping happens in 64 bits before the
            // cast, so a huge number cannot wrap when narrowed to int.
            const std::optional<qint64> limit = integerArgument(arguments, "limit");
            const QFuture<BookSearchResults> found
                = search->search(textArgument(arguments, "query").value_or(QString()),
                    limit ? int(std::clamp<qint64>(*limit, 1, 20)) : 8, context.owner());
            return deliveredTo(context.owner(), found)
                .andThen([](const BookSearchResults &results) {
                    Json matches = Json::array();
                    for (const BookSearchHit &hit : results.hits) {
                        Json match = Json::object();
                        match["chapterId"] = text(hit.chapterId);
                        match["chapterTitle"] = text(hit.chapterTitle);
                        match["quote"] = text(hit.quote);
                        match["context"] = text(hit.context);
                        // The offset travels with the chapter id because it only has meaning
                        // within that chapter's text; read_chapter needs both to show the
                        // surroundings of the hit.
                        match["offset"] = hit.offset;
                        matches.push_back(std::move(match));
                    }
                    Json answer = Json::object();
                    answer["matches"] = std::move(matches);
                    // What was not searched, so that no match is taken for absent.
                    if (!results.unreadable.isEmpty())
                        answer["unreadableChapters"] = unreadableChaptersList(results.unreadable);
                    return JsonValue(std::move(answer));
                });
        });
}

// The three tools share a guarded pointer, not ownership, so they do not keep the memory alive.
// Each handler tests it when called: the two that write throw if it is gone, and the listing
// answers with an empty list.
QList<MorvaneToolPointer> memoryTools(const BookToolDependencies &dependencies)
{
    const QPointer<BookMemory> memory = dependencies.memory;
    return {
        makeTool("remember", ToolRisk::reversibleWrite,
            QStringLiteral("Записывает в долгую память факт о книге или предпочтение автора (стиль, "
                           "имена, договорённости). Память видна вам в каждом разговоре."),
            objectSchema(Json { { "text", typed("string") } }, { QStringLiteral("text") }),
            [memory](const JsonValue &arguments, const ToolExecutionContext &context) -> QFuture<JsonValue> {
                // Thrown directly from the handler, before any future exists. The test belongs
                // here and not where the tools are built, since the memory may be closed between
                // the two.
                if (!memory)
                    throw ToolStateError(QStringLiteral("Память книги закрыта."));
                // A missing text is passed on as an empty string; this tool makes no check of its
                // own. The answer waits for the entry that remember delivers, as its id comes from
                // there.
                return deliveredTo(context.owner(),
                    memory->remember(textArgument(arguments, "text").value_or(QString())))
                    .andThen([](const MemoryEntry &entry) {
                        Json answer = Json::object();
                        answer["memoryId"] = text(entry.id);
                        return JsonValue(std::move(answer));
                    });
            }),
        makeTool("list_memories", ToolRisk::readOnly, QStringLiteral("Всё, что записано в долгую память о книге."),
            objectSchema(), [memory](const JsonValue &, const ToolExecutionContext &) {
                Json list = Json::array();
                // A closed memory is replaced by an empty list, so the loop is skipped and
                // "memories" is still present as an empty array.
                for (const MemoryEntry &entry : memory ? memory->entries() : QList<MemoryEntry>()) {
                    Json item = Json::object();
                    // The agent needs this id to delete the entry, as forget_memory finds entries
                    // by id and not by their text.
                    item["id"] = text(entry.id);
                    item["text"] = text(entry.text);
                    list.push_back(std::move(item));
                }
                Json answer = Json::object();
                answer["memories"] = std::move(list);
                return ready(std::move(answer));
            }),
        makeTool("forget_memory", ToolRisk::reversibleWrite,
            QStringLiteral("Удаляет устаревшую или неверную запись памяти."),
            objectSchema(Json { { "memoryId", typed("string") } }, { QStringLiteral("memoryId") }),
            [memory](const JsonValue &arguments, const ToolExecutionContext &context) -> QFuture<JsonValue> {
                // The same test as in remember: a closed memory is a wrong state and throws, while
                // an id that is not found is an ordinary error answer further down.
                if (!memory)
                    throw ToolStateError(QStringLiteral("Память книги закрыта."));
                return deliveredTo(context.owner(),
                    memory->forget(textArgument(arguments, "memoryId").value_or(QString())))
                    .andThen([](bool forgotten) {
                        // False means that nothing was removed. It is reported as an error so that
                        // the agent does not believe the entry is gone and can look up the right
                        // id with list_memories.
                        if (!forgotten)
                            return JsonValue(errorAnswer(QStringLiteral("Запись памяти с таким id не найдена.")));
                        Json answer = Json::object();
                        answer["forgotten"] = true;
                        return JsonValue(std::move(answer));
                    });
            }),
    };
}

} // namespace morvane::book_tools
