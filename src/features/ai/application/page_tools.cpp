// The physical pages of the open chapter: list, create, reorder, move to another chapter and
// delete empty ones. Prose itself never changes through these tools.
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/ai/application/book_tools.h"
#include "features/ai/domain/book_structure.h"

#include <QHash>

namespace morvane::book_tools {
namespace {

using Pages = std::shared_ptr<BookPageStructureService>;

// Adds the page list to an answer the caller has already begun, so each page tool reports the
// resulting pages in the same form. The agent can then plan its next step without another
// list_pages call.
void putPages(Json &answer, const BookPageStructureSnapshot &snapshot)
{
    // The key is present even when no chapter is open, with a JSON null, so a reader can test its
    // value without testing first whether it exists.
    answer["chapterId"] = snapshot.chapterId ? text(*snapshot.chapterId) : Json();
    Json pages = Json::array();
    for (const BookStructurePage &page : snapshot.pages) {
        Json item = Json::object();
        item["index"] = page.index;
        item["pageId"] = text(page.pageId);
        item["blockIds"] = textList(page.blockIds);
        item["preview"] = text(page.preview);
        item["characterCount"] = page.characterCount;
        item["isEmpty"] = page.isEmpty;
        pages.push_back(std::move(item));
    }
    answer["pages"] = std::move(pages);
}

// Turns the outcome of creating, moving or deleting one page into an answer. There is no early
// return on failure: the agent gets the error together with the page list, which it needs to
// choose a correct id or index.
JsonValue pageResult(const BookPageStructureChange &change)
{
    Json answer = Json::object();
    if (!change.success)
        answer["error"] = text(change.message.value_or(QString()));
    answer["success"] = change.success;
    // Present when the service names a page, on success or failure alike, so `success` is the
    // field to test and not this one.
    if (change.pageId)
        answer["pageId"] = text(*change.pageId);
    putPages(answer, change.snapshot);
    return answer;
}

// Works like pageResult but also names both chapters, since a transfer involves two. The chapterId
// written by putPages says which of them the listed pages belong to.
JsonValue transferResult(const BookPageTransferChange &change)
{
    Json answer = Json::object();
    if (!change.success)
        answer["error"] = text(change.message.value_or(QString()));
    answer["success"] = change.success;
    if (change.sourceChapterId)
        answer["sourceChapterId"] = text(*change.sourceChapterId);
    if (change.targetChapterId)
        answer["targetChapterId"] = text(*change.targetChapterId);
    if (change.pageId)
        answer["pageId"] = text(*change.pageId);
    putPages(answer, change.snapshot);
    return answer;
}

// Runs the moves one at a time against a list of pages frozen at the start. Before each transfer
// it makes sure the source chapter is open, and it collects successes and failures separately, so
// one bad item does not cancel the rest. At the end it goes back to the source and reports its
// pages.
QFuture<JsonValue> movePagesToChapter(Pages pages,
    std::function<QFuture<bool>(const QString &)> openChapter, JsonValue arguments, QObject *owner)
{
    // The reference stays valid across the awaits below because the coroutine holds its own copy
    // of the arguments.
    const Json &moves = arguments.at("moves");
    if (!moves.is_array() || moves.empty())
        co_return JsonValue(errorAnswer(QStringLiteral("Передайте moves — непустой список переносов.")));
    // Whatever chapter is open at this point becomes the source for the whole call, and the page
    // ids in the request are looked up in this snapshot.
    const BookPageStructureSnapshot initial = co_await awaitOn(owner, pages->settledPageSnapshot());
    const std::optional<QString> source = initial.chapterId;
    // The pages as they were when the call came: later moves do not change the list.
    QHash<QString, QStringList> blocksOf;
    // Each page id is tied to its blocks before anything moves. Suppose pages A and B are to go:
    // once A has left, the remaining pages may be laid out anew, but B is still found here by the
    // id the agent knew.
    for (const BookStructurePage &page : initial.pages)
        blocksOf.insert(page.pageId, page.blockIds);
    // Returns a future that is true once the source chapter is open. It captures the coroutine's
    // locals by reference, which works because it is called and awaited inside this coroutine. The
    // inner continuation copies what it needs.
    const auto backAtSource = [&]() -> QFuture<bool> {
        // With the source already open, as for the first item, a finished future avoids opening
        // the chapter again.
        if (pages->pageSnapshot().chapterId == source)
            return QtFuture::makeReadyFuture(true);
        return deliveredTo(owner, openChapter(source.value_or(QString())))
            .andThen([pages, source](bool opened) {
                // A reported success is not enough on its own. The chapter must really be the
                // source, or the next transfer would start from the wrong place.
                return opened && pages->pageSnapshot().chapterId == source;
            });
    };
    Json moved = Json::array();
    Json errors = Json::array();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Json &item = moves[i];
        Json entry = Json::object();
        // The position in the request goes into both successes and failures, so the agent can
        // match each outcome to its item even when the page id is missing or malformed.
        entry["index"] = i;
        // The object test must come first, because looking up a key by name makes sense only on an
        // object. An absent key falls back to null, which is not a string, so missing and wrongly
        // typed values end in the same error.
        if (!item.is_object() || !item.value("pageId", Json()).is_string()
            || !item.value("targetChapterId", Json()).is_string()) {
            entry["error"] = "Нужны строковые pageId и targetChapterId.";
            errors.push_back(std::move(entry));
            continue;
        }
        const QString pageId = json::toQString(item["pageId"].get<std::string>());
        const QString target = json::toQString(item["targetChapterId"].get<std::string>());
        // Checked before any chapter is opened, so an unknown id costs no switch. The map is not
        // reduced after a move, so a page id given twice passes this check twice and the service
        // decides about the second.
        if (!blocksOf.contains(pageId)) {
            entry["error"] = text(QStringLiteral("Страница «") + pageId
                + QStringLiteral("» не найдена в главе-источнике. Обновите список через list_pages."));
            errors.push_back(std::move(entry));
            continue;
        }
        // An earlier transfer can leave its target chapter open, so the source is restored before
        // each move and not just once before the loop.
        const bool atSource = co_await awaitOn(owner, backAtSource());
        if (!atSource) {
            entry["error"] = text(QStringLiteral("Не удалось вернуться в главу-источник «") + source.value_or(QString())
                + QStringLiteral("»; остальные переносы не выполнены."));
            errors.push_back(std::move(entry));
            // Without the source chapter no later item could run either, so the loop ends. If this
            // happens at index 2 of five, items 3 and 4 appear in neither list; the error text
            // says that the remaining moves were not carried out.
            break;
        }
        // The move is made by the recorded blocks and not by the page id, which is what keeps
        // later items independent of earlier ones.
        const BookPageTransferChange change = co_await awaitOn(owner, pages->movePageBlocksToChapter(blocksOf.value(pageId), target));
        if (change.success) {
            // This is the id reported by the service after the move, which need not be the one the
            // agent sent. The index links it to the request.
            entry["pageId"] = text(change.pageId.value_or(QString()));
            entry["targetChapterId"] = text(change.targetChapterId.value_or(QString()));
            moved.push_back(std::move(entry));
        } else {
            entry["error"] = text(change.message.value_or(QString()));
            errors.push_back(std::move(entry));
        }
    }
    // The last transfer can leave a target chapter open. Going back comes before the final
    // snapshot so that the list describes the source again.
    co_await awaitOn(owner, backAtSource());
    const BookPageStructureSnapshot finalPages = co_await awaitOn(owner, pages->settledPageSnapshot());
    Json answer = Json::object();
    // True only if no item failed. With three moves and one failure the answer has success false
    // and movedCount 2, so the agent must read `moved` as well before retrying, or it would repeat
    // finished moves.
    answer["success"] = errors.empty();
    // The size has to be read before the array is moved into the answer on the next line;
    // afterwards the local array no longer holds the entries.
    answer["movedCount"] = moved.size();
    answer["moved"] = std::move(moved);
    if (!errors.empty())
        answer["errors"] = std::move(errors);
    putPages(answer, finalPages);
    co_return JsonValue(std::move(answer));
}

// Deletes the pages one by one, each request starting after the previous one has finished. Unlike
// the bulk move it keeps no list from the start: each id goes to the service as it is, and the
// service decides whether that page can go.
QFuture<JsonValue> deletePages(Pages pages, JsonValue arguments, QObject *owner)
{
    const Json &ids = arguments.at("pageIds");
    if (!ids.is_array() || ids.empty())
        co_return JsonValue(errorAnswer(QStringLiteral("Передайте pageIds — непустой список страниц.")));
    Json deleted = Json::array();
    Json errors = Json::array();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Json entry = Json::object();
        entry["index"] = i;
        // A value of the wrong type is recorded as an error for its own index, and the loop
        // continues with the next id.
        if (!ids[i].is_string()) {
            entry["error"] = "pageId должен быть строкой.";
            errors.push_back(std::move(entry));
            continue;
        }
        const QString pageId = json::toQString(ids[i].get<std::string>());
        const BookPageStructureChange change = co_await awaitOn(owner, pages->deletePage(pageId));
        if (change.success) {
            // The id is the one from the request, since the deleted page has no newer one to
            // report.
            entry["pageId"] = text(pageId);
            deleted.push_back(std::move(entry));
        } else {
            entry["error"] = text(change.message.value_or(QString()));
            errors.push_back(std::move(entry));
        }
    }
    Json answer = Json::object();
    // Follows the same rule as the bulk move: one failure makes the whole answer unsuccessful,
    // although the pages in `deleted` are gone. For four ids with one refused, deletedCount is 3.
    answer["success"] = errors.empty();
    answer["deletedCount"] = deleted.size();
    answer["deleted"] = std::move(deleted);
    if (!errors.empty())
        answer["errors"] = std::move(errors);
    // Taken after the loop, so a single page list reflects all the deletions instead of one list
    // per page.
    putPages(answer, pages->pageSnapshot());
    co_return JsonValue(std::move(answer));
}

// For tools with a single string argument and no description for it.
Json stringProperty(const char *name)
{
    Json properties = Json::object();
    properties[name] = typed("string");
    return properties;
}

} // namespace

QList<MorvaneToolPointer> pageTools(const BookToolDependencies &dependencies)
{
    // Copied out of the dependencies because the handlers capture it by value and run long after
    // this function has returned.
    const Pages pages = dependencies.pages;
    // Needed by the bulk move alone, which has to reopen the source chapter between its transfers.
    const auto openChapter = dependencies.openChapter;

    Json moveProperties = Json::object();
    moveProperties["pageId"] = typed("string");
    moveProperties["newIndex"] = typed("integer");

    Json transferProperties = Json::object();
    transferProperties["pageId"] = typed("string", QStringLiteral("Свежий pageId из list_pages открытой главы."));
    transferProperties["targetChapterId"] = typed("string", QStringLiteral("Id другой главы из list_chapters."));

    // One list of required keys for the single transfer and for each item of the bulk one, so the
    // two forms cannot drift apart.
    const QStringList moveKeys { QStringLiteral("pageId"), QStringLiteral("targetChapterId") };
    // The nested braces become a JSON object because each inner pair starts with a string. The
    // schema describes one element of `moves`, and movePagesToChapter still checks the types
    // itself.
    Json moveItem = objectSchema(Json { { "pageId", typed("string") }, { "targetChapterId", typed("string") } }, moveKeys);
    Json movesList = typed("array");
    movesList["items"] = std::move(moveItem);

    // Here the elements are plain strings, unlike the objects in `moves`, so a page to delete is
    // given by its id alone.
    Json idsList = typed("array");
    idsList["items"] = typed("string");

    return {
        makeTool("list_pages", ToolRisk::readOnly,
            QStringLiteral("Возвращает физические страницы открытой главы в порядке чтения. pageId "
                           "годится как afterPageId для propose_append, когда текст должен встать после "
                           "конкретной страницы; без него текст уходит в конец главы. После "
                           "create_chapter первая пустая страница уже существует — не создавайте вторую. "
                           "preview помогает выбрать страницу по содержанию. После изменений текста "
                           "обновите список."),
            objectSchema(), [pages](const JsonValue &, const ToolExecutionContext &context) {
                // Waits for the settled snapshot instead of reading the current one, as the bulk
                // move does, because the agent will use these ids in later calls.
                return deliveredTo(context.owner(), pages->settledPageSnapshot())
                    .andThen([](const BookPageStructureSnapshot &snapshot) {
                        // A plain listing has no success or error key, just the chapter and its
                        // pages.
                        Json answer = Json::object();
                        putPages(answer, snapshot);
                        return JsonValue(std::move(answer));
                    });
            }),
        makeTool("create_page", ToolRisk::reversibleWrite,
            QStringLiteral("Создаёт дополнительную пустую страницу после afterPageId. Для нового текста "
                           "она не нужна: propose_append сам занимает столько страниц, сколько требует "
                           "текст. Напрямую текст не добавляется."),
            objectSchema(stringProperty("afterPageId"), { QStringLiteral("afterPageId") }),
            [pages](const JsonValue &arguments, const ToolExecutionContext &context) {
                // pageResult is passed directly as the continuation, so the page list in the
                // answer is the one that came with the change itself.
                return deliveredTo(context.owner(),
                    pages->createPage(textArgument(arguments, "afterPageId").value_or(QString())))
                    .andThen(&pageResult);
            }),
        makeTool("move_page", ToolRisk::reversibleWrite,
            QStringLiteral("Перемещает страницу на newIndex. Индексация с нуля; сначала вызовите list_pages."),
            objectSchema(std::move(moveProperties), { QStringLiteral("pageId"), QStringLiteral("newIndex") }),
            [pages](const JsonValue &arguments, const ToolExecutionContext &context) {
                // A missing newIndex becomes -1, which is no valid position. A default of 0 would
                // be a real request to move the page to the front.
                return deliveredTo(context.owner(),
                    pages->movePage(textArgument(arguments, "pageId").value_or(QString()),
                        integerArgument(arguments, "newIndex").value_or(-1)))
                    .andThen(&pageResult);
            }),
        makeTool("move_page_to_chapter", ToolRisk::reversibleWrite,
            QStringLiteral("Переносит целиком одну физическую страницу из открытой главы в конец другой "
                           "главы и открывает целевую главу. Сначала вызовите list_pages, чтобы получить "
                           "свежий pageId, и list_chapters, чтобы получить targetChapterId. Единственную "
                           "страницу главы переносить нельзя. Для перестановки внутри одной главы "
                           "используйте move_page."),
            objectSchema(std::move(transferProperties), moveKeys),
            [pages](const JsonValue &arguments, const ToolExecutionContext &context) {
                // Uses transferResult because this outcome names a source and a target chapter.
                // Unlike the bulk tool, it does not return to the source afterwards.
                return deliveredTo(context.owner(),
                    pages->movePageToChapter(textArgument(arguments, "pageId").value_or(QString()),
                        textArgument(arguments, "targetChapterId").value_or(QString())))
                    .andThen(&transferResult);
            }),
        makeTool("move_pages_to_chapter", ToolRisk::reversibleWrite,
            QStringLiteral("Переносит несколько физических страниц из открытой главы в другие главы за "
                           "один вызов. Каждый пункт — свежий pageId из list_pages и targetChapterId из "
                           "list_chapters. Список страниц фиксируется в момент вызова, поэтому переносы "
                           "не ломают ids остальных пунктов. Пункты выполняются по порядку; страницы "
                           "попадают в конец целевой главы, поэтому перечисляйте их в порядке чтения. "
                           "Неудавшиеся пункты возвращаются в errors. После вызова снова открыта "
                           "глава-источник."),
            objectSchema(Json { { "moves", std::move(movesList) } }, { QStringLiteral("moves") }),
            [pages, openChapter](const JsonValue &arguments, const ToolExecutionContext &context) {
                // The handler receives references, while the coroutine takes its parameters by
                // value, so the arguments, the service pointer and the callback last until the
                // final move.
                return movePagesToChapter(pages, openChapter, arguments, context.owner());
            }),
        makeTool("delete_page", ToolRisk::reversibleWrite,
            QStringLiteral("Удаляет только пустую страницу. Страница с текстом не удаляется: изменения "
                           "контента всегда проходят через корректировки."),
            objectSchema(stringProperty("pageId"), { QStringLiteral("pageId") }),
            [pages](const JsonValue &arguments, const ToolExecutionContext &context) {
                // Sends one id and answers through pageResult, so a refused deletion comes back
                // with the reason and the current pages.
                return deliveredTo(context.owner(),
                    pages->deletePage(textArgument(arguments, "pageId").value_or(QString())))
                    .andThen(&pageResult);
            }),
        makeTool("delete_pages", ToolRisk::reversibleWrite,
            QStringLiteral("Удаляет несколько пустых страниц открытой главы за один вызов. Страница с "
                           "текстом не удаляется: сначала предложите удаление текста корректировкой. Ids "
                           "сверяются заново перед каждым пунктом; непопавшие возвращаются в errors."),
            objectSchema(Json { { "pageIds", std::move(idsList) } }, { QStringLiteral("pageIds") }),
            [pages](const JsonValue &arguments, const ToolExecutionContext &context) {
                // The arguments are copied into the coroutine here too, since its loop goes on
                // after this handler has returned.
                return deletePages(pages, arguments, context.owner());
            }),
    };
}

} // namespace morvane::book_tools
