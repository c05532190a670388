// The read-only tools through which the agent learns where it is: the author's date and time,
// the project's title and author, the open chapter, opening another chapter, the chapters, a
// window of any chapter and the spelling findings of the open chapter with ready corrections.
#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/ai/application/book_tools.h"
#include "features/text_analysis/domain/text_diagnostics_service.h"
#include "features/workspace/domain/workspace_messages.h"

namespace morvane::book_tools {
namespace {

// Pads with a zero to at least two characters: 7 gives "07" and 12 stays "12". The width is a
// minimum, so a longer number is never cut.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Writes a UTC offset in seconds as sign, hours and minutes: 19800 gives "+05:30", -12600 gives
// "-03:30" and 0 gives "+00:00". Seconds short of a full minute are dropped.
QString offsetText(int offsetSeconds)
{
    // The sign is removed before dividing because the remainder of a negative number is negative
    // in C++: -210 minutes would leave -30 for the minutes field. The sign is then written once,
    // from the original value.
    const int minutes = std::abs(offsetSeconds) / 60;
    return (offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + twoDigits(minutes / 60)
        + u':' + twoDigits(minutes % 60);
}

// The order is Monday to Sunday, matching QDate::dayOfWeek(), which counts from 1, so the caller
// subtracts one to get an index. The list is built on the first call and then shared by reference.
const QStringList &weekdays()
{
    static const QStringList names { QStringLiteral("понедельник"), QStringLiteral("вторник"),
        QStringLiteral("среда"), QStringLiteral("четверг"), QStringLiteral("пятница"),
        QStringLiteral("суббота"), QStringLiteral("воскресенье") };
    return names;
}

// The handler holds a shared pointer to the clock, so the clock lives at least as long as the
// tool. That clock does two jobs here: it gives the time, and it is told which run asked for it.
MorvaneToolPointer currentDateTimeTool(std::shared_ptr<AuthorClock> clock)
{
    return makeTool("get_current_datetime", ToolRisk::readOnly,
        QStringLiteral("Возвращает текущие дату и время автора: ISO-метку с часовым поясом, день "
                       "недели. Обязательно вызывайте перед любыми рассуждениями о текущем времени, "
                       "относительных датах, сроках, расписании, давности или длительности от "
                       "настоящего момента; не угадывайте эти значения."),
        objectSchema(), [clock](const JsonValue &, const ToolExecutionContext &context) {
            // Marks this run on the shared clock as one that has asked for the time. The tool's
            // arguments are ignored, so each call that gets here marks its run.
            clock->markGrounded(context.runId());
            // The clock is read once and every field below comes from this one value. Separate
            // reads around midnight could pair the date of one day with the weekday of the next.
            const QDateTime now = clock->now();
            const QString offset = offsetText(now.offsetFromUtc());
            Json answer = Json::object();
            // The format pattern writes no zone, so the offset is appended by hand, giving a form
            // such as 2024-03-05T09:07:00.000+03:00. The same offset string is repeated in
            // timezoneOffset, so the two cannot differ.
            answer["iso"] = text(now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + offset);
            answer["date"] = text(QString::number(now.date().year()) + u'-' + twoDigits(now.date().month())
                + u'-' + twoDigits(now.date().day()));
            answer["time"] = text(twoDigits(now.time().hour()) + u':' + twoDigits(now.time().minute()));
            answer["weekday"] = text(weekdays().at(now.date().dayOfWeek() - 1));
            answer["timezoneOffset"] = text(offset);
            return ready(std::move(answer));
        });
}

// The callback is stored, not its result, so each call asks for the title and author again and a
// change made after the tools were built is seen.
MorvaneToolPointer projectInfoTool(std::function<BookProjectInfo()> projectInfo)
{
    return makeTool("get_project_info", ToolRisk::readOnly,
        QStringLiteral("Возвращает настройки проекта: название книги и имя автора, как они записаны "
                       "в манифесте. Обращайтесь сюда, а не угадывайте название или автора по тексту "
                       "рукописи."),
        objectSchema(), [projectInfo](const JsonValue &, const ToolExecutionContext &) {
            const BookProjectInfo info = projectInfo();
            Json answer = Json::object();
            answer["title"] = text(info.title);
            answer["author"] = text(info.author);
            return ready(std::move(answer));
        });
}

// Only the two callbacks are copied out of the dependencies. The handler therefore does not rely
// on that struct outliving this function, and it reads the chapter as it is at the time of the
// call.
MorvaneToolPointer openChapterTextTool(const BookToolDependencies &dependencies)
{
    return makeTool("get_open_chapter", ToolRisk::readOnly,
        QStringLiteral("Возвращает id и полный текст главы, открытой в редакторе."), objectSchema(),
        [id = dependencies.openChapterId, plain = dependencies.openChapterText](
            const JsonValue &, const ToolExecutionContext &) {
            const std::optional<QString> chapterId = id();
            Json answer = Json::object();
            // Without a chapter id the field is still present, as JSON null, so the shape of the
            // answer stays the same.
            answer["chapterId"] = chapterId ? text(*chapterId) : Json();
            answer["text"] = text(plain());
            return ready(std::move(answer));
        });
}

// Opening is asynchronous: the handler returns a future, and the success or error answer is made
// from the bool that openChapter delivers. The trimmed id is used for the call, for the error
// message and for the answer.
MorvaneToolPointer openChapterTool(std::function<QFuture<bool>(const QString &)> openChapter)
{
    Json properties = Json::object();
    properties["chapterId"] = typed("string", QStringLiteral("Идентификатор главы из list_chapters."));
    return makeTool("open_chapter", ToolRisk::readOnly,
        QStringLiteral("Открывает главу в редакторе по chapterId из list_chapters. Страничные "
                       "инструменты (list_pages, move_page, move_page_to_chapter, delete_page) и "
                       "корректировки работают с открытой главой: когда нужна другая глава, откройте "
                       "её этим инструментом самостоятельно — не просите автора сделать это."),
        objectSchema(std::move(properties), { QStringLiteral("chapterId") }),
        [openChapter](const JsonValue &arguments, const ToolExecutionContext &context) -> QFuture<JsonValue> {
            // A missing argument and one of only spaces both end up as an empty string, so the
            // single check below covers them and openChapter is not called.
            const QString id = textArgument(arguments, "chapterId").value_or(QString()).trimmed();
            if (id.isEmpty())
                return failWith(QStringLiteral("Пустой chapterId. Возьмите идентификатор из list_chapters."));
            // The id is captured by value because the continuation can run after this handler has
            // returned and its locals are gone.
            return deliveredTo(context.owner(), openChapter(id)).andThen([id](bool opened) {
                if (!opened)
                    return JsonValue(errorAnswer(QStringLiteral("Не удалось открыть главу «") + id
                        + QStringLiteral("». Сверьте идентификатор через list_chapters и повторите.")));
                Json answer = Json::object();
                answer["success"] = true;
                answer["openChapterId"] = text(id);
                return JsonValue(std::move(answer));
            });
        });
}

// The chapters keep the order in which the loader delivers them; nothing is sorted or left out
// here.
MorvaneToolPointer listChaptersTool(BookChapterLoader loader)
{
    return makeTool("list_chapters", ToolRisk::readOnly,
        QStringLiteral("Возвращает главы книги в порядке чтения: id, название и объём. Используйте, "
                       "чтобы понять структуру перед чтением закрытых глав."),
        objectSchema(), [loader](const JsonValue &, const ToolExecutionContext &context) {
            return deliveredTo(context.owner(), loader()).andThen([](const QList<BookContextChapter> &chapters) {
                Json list = Json::array();
                for (const BookContextChapter &chapter : chapters) {
                    Json item = Json::object();
                    item["id"] = text(chapter.id);
                    item["title"] = text(chapter.title);
                    item["characterCount"] = chapter.text.size();
                    // An unreadable chapter stays in the list with a flag and a reason, so the
                    // agent does not take it for missing or empty. Readable chapters get neither
                    // field, so the absence of "readable" means the text was read.
                    if (chapter.isUnreadable()) {
                        item["readable"] = false;
                        item["problem"] = text(unreadableChapterNote(chapter));
                    }
                    list.push_back(std::move(item));
                }
                Json answer = Json::object();
                answer["chapters"] = std::move(list);
                return JsonValue(std::move(answer));
            });
        });
}

// Only chapterId is made required by readChapterTool, so the other three may be missing when
// chapterWindow receives the arguments. No ranges are declared in this schema.
Json windowProperties()
{
    Json properties = Json::object();
    properties["chapterId"] = typed("string");
    properties["offset"] = typed("integer");
    properties["around"] = typed("integer",
        QStringLiteral("Координата из search_book. Возвращает окно с этим местом посередине вместо "
                       "чтения с начала главы."));
    properties["maxChars"] = typed("integer");
    return properties;
}

// The text comes from the chapter loader and not from the editor callbacks, which is why closed
// chapters can be read too. The whole list is loaded on each call and searched for the id.
MorvaneToolPointer readChapterTool(BookChapterLoader loader)
{
    return makeTool("read_chapter", ToolRisk::readOnly,
        QStringLiteral("Читает точный текст главы по id. Не читайте главу целиком ради одного места: "
                       "передайте around — offset из search_book — и получите окно вокруг него. "
                       "Большие главы возвращаются частями: передайте nextOffset как offset "
                       "следующего вызова."),
        objectSchema(windowProperties(), { QStringLiteral("chapterId") }),
        [loader](const JsonValue &arguments, const ToolExecutionContext &context) {
            // The arguments are copied into the continuation, since loading may finish after the
            // handler's reference to them has expired.
            return deliveredTo(context.owner(), loader()).andThen([arguments](const QList<BookContextChapter> &chapters) {
                // The id must equal a chapter's id exactly; unlike in open_chapter, surrounding
                // spaces are not trimmed. If no chapter matches, the loop runs out and the
                // unknown-chapter error is returned.
                const QString id = textArgument(arguments, "chapterId").value_or(QString());
                for (const BookContextChapter &chapter : chapters) {
                    // This test must come before the plain id match. Otherwise a chapter that
                    // could not be read would be answered with a window on its text instead of the
                    // reason.
                    if (chapter.id == id && chapter.isUnreadable())
                        return JsonValue(errorAnswer(unreadableChapterNote(chapter)));
                    if (chapter.id == id)
                        return JsonValue(chapterWindow(chapter.id, chapter.title, chapter.text, arguments));
                }
                return JsonValue(errorAnswer(workspace_messages::unknownChapter()));
            });
        });
}

// A line break counts as a sentence end, so a heading or a line of dialogue without punctuation
// does not pull its neighbours into the anchor. The test sees single characters only, so the stop
// in "3.5" ends a sentence as well.
bool isTerminator(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'…' || c == u'\n';
}

// Says where a correction applies: the quoted sentence, and which of its repeats is meant. The
// quote's own position is kept so that chapter offsets can be turned into offsets within the
// quote.
struct DiagnosticAnchor
{
    QString quote;
    // Counted from zero: 0 is the first place where the quote stands in the text, 1 the second.
    int occurrence = 0;
    qsizetype quoteStart = 0;
};

// The sentence around the word, so that a correction has an anchor unique enough to find.
DiagnosticAnchor diagnosticAnchor(const QString &text, qsizetype start, qsizetype end)
{
    // Walks left until just after the previous terminator or to the start of the text. In "Yes. He
    // goed home. Fine." the word "goed" is 8 to 12, so s stops at 4, and the loop below moves it
    // past the space to 5.
    qsizetype s = start;
    while (s > 0 && !isTerminator(text[s - 1]))
        --s;
    // The bound at start keeps this loop from eating into the flagged range.
    while (s < start && text[s].isSpace())
        ++s;
    qsizetype e = end;
    while (e < text.size() && !isTerminator(text[e]))
        ++e;
    // Takes in the terminator itself, unless the text ended first. In the example e goes from 17
    // to 18 and the quote is "He goed home.". Only one character is taken, so "?!" contributes
    // just the "?".
    if (e < text.size())
        ++e;
    // Drops trailing spaces, including a line break taken in just above, but never goes below the
    // end of the flagged range.
    while (e > end && text[e - 1].isSpace())
        --e;
    DiagnosticAnchor anchor { text.mid(s, e - s), 0, s };
    // Counts the earlier places of the same quote, stepping over each whole match so that
    // overlapping ones are not counted. If "Well." stands at 0 and 40 and the finding is in the
    // second, occurrence becomes 1. The step of at least 1 guarantees that the search moves on.
    for (qsizetype at = text.indexOf(anchor.quote); at >= 0 && at < s;
         at = text.indexOf(anchor.quote, at + std::max<qsizetype>(1, anchor.quote.size())))
        ++anchor.occurrence;
    return anchor;
}

// Builds one finding from the same text that was analysed, because the range indexes into that
// text. Each suggestion is turned into a full sentence with the word already replaced.
Json diagnosticForAgent(const TextDiagnostic &diagnostic, const QString &analysed)
{
    const qsizetype start = diagnostic.range().start();
    const qsizetype end = diagnostic.range().end();
    Json item = Json::object();
    item["diagnosticId"] = text(diagnostic.id());
    // The range is checked before it is used as an index. Empty, reversed or out-of-text ranges
    // still give an entry with an id, a message and an error, so the items on a page keep matching
    // the total. Such an entry has no recommendations.
    if (start < 0 || end > analysed.size() || start >= end) {
        item["message"] = text(diagnostic.message());
        item["error"] = "Диапазон диагностики устарел.";
        return item;
    }
    const DiagnosticAnchor anchor = diagnosticAnchor(analysed, start, end);
    item["kind"] = "spelling";
    item["severity"] = "error";
    item["ruleId"] = text(diagnostic.code());
    item["engineId"] = text(diagnostic.source());
    item["offset"] = start;
    item["length"] = end - start;
    item["text"] = text(analysed.mid(start, end - start));
    item["message"] = text(diagnostic.message());
    item["anchorQuote"] = text(anchor.quote);
    item["anchorOccurrence"] = anchor.occurrence;
    Json recommendations = Json::array();
    for (const TextSuggestion &suggestion : diagnostic.suggestions()) {
        // A fresh copy of the quote for each suggestion, so that one replacement does not build on
        // the one before.
        QString corrected = anchor.quote;
        // Subtracting quoteStart turns the chapter offset into one inside the quote. With the word
        // at 8 and the quote at 5, four characters are replaced at position 3, and "went" gives
        // "He went home.".
        corrected.replace(start - anchor.quoteStart, end - start, suggestion.replacement());
        // The anchor is repeated in each correction so that it can be passed on alone, without the
        // surrounding item.
        Json correction = Json::object();
        correction["kind"] = "replace";
        correction["anchorQuote"] = text(anchor.quote);
        correction["anchorOccurrence"] = anchor.occurrence;
        correction["replacement"] = text(corrected);
        correction["reason"] = text(diagnostic.message());
        Json recommendation = Json::object();
        recommendation["replacement"] = text(suggestion.replacement());
        recommendation["correction"] = std::move(correction);
        recommendations.push_back(std::move(recommendation));
    }
    item["recommendations"] = std::move(recommendations);
    return item;
}

// Pages through the findings without keeping a cursor: each call analyses the chapter's current
// text anew and cuts out the requested part. Edits between two calls can therefore shift what an
// offset points to.
MorvaneToolPointer textDiagnosticsTool(const BookToolDependencies &dependencies)
{
    Json properties = Json::object();
    properties["offset"] = typed("integer");
    // These bounds are checked again in the handler, so the two places must be changed together.
    properties["offset"]["minimum"] = 0;
    properties["limit"] = typed("integer");
    properties["limit"]["minimum"] = 1;
    properties["limit"]["maximum"] = 200;
    return makeTool("list_text_diagnostics", ToolRisk::readOnly,
        QStringLiteral("Проверяет весь актуальный текст открытой главы и возвращает список "
                       "орфографических ошибок с сообщениями и рекомендациями. Каждая рекомендация "
                       "содержит correction — готовые аргументы для propose_edit; несколько "
                       "correction передавайте одним вызовом propose_edits. Рукопись не меняется, "
                       "пока автор не примет созданные корректировки. Для продолжения длинного "
                       "списка используйте nextOffset."),
        objectSchema(std::move(properties)),
        [diagnostics = dependencies.diagnostics, id = dependencies.openChapterId,
            title = dependencies.openChapterTitle, plain = dependencies.openChapterText](
            const JsonValue &arguments, const ToolExecutionContext &context) -> QFuture<JsonValue> {
            // The defaults, 0 and 100, lie within the bounds tested below, so a call without
            // arguments passes.
            const qint64 offset = integerArgument(arguments, "offset").value_or(0);
            const qint64 limit = integerArgument(arguments, "limit").value_or(100);
            if (offset < 0 || limit < 1 || limit > 200)
                return failWith(QStringLiteral("offset должен быть не меньше 0, limit — от 1 до 200."));
            // Id, title and text are all taken before the analysis starts. The answer then
            // describes the chapter as it was at the call, even if the author types or switches
            // chapters meanwhile.
            const std::optional<QString> chapterId = id();
            const QString chapterTitle = title();
            const TextDiagnosticsDocument document { chapterId.value_or(QString()), plain(), 0 };
            // Each finding's anchor is counted through the chapter's text: the pool's work, as the
            // analysis itself.
            const auto answerFor = [document, chapterId, chapterTitle, offset,
                                       limit](const QList<TextDiagnostic> &found) {
                const qint64 total = found.size();
                // Clamping makes an offset past the end an empty page and not an error: with 250
                // findings and offset 300, first and last are both 250 and the loop does not run.
                const qint64 first = std::min(offset, total);
                const qint64 last = std::min(total, first + limit);
                Json items = Json::array();
                for (qint64 i = first; i < last; ++i)
                    items.push_back(diagnosticForAgent(found[i], document.text));
                Json answer = Json::object();
                answer["chapterId"] = chapterId ? text(*chapterId) : Json();
                answer["chapterTitle"] = text(chapterTitle);
                answer["total"] = total;
                answer["offset"] = offset;
                answer["items"] = std::move(items);
                // Present only while findings remain. Of 250 with limit 100, offset 100 gives
                // nextOffset 200; the page from 200 reaches 250 and leaves the field out, which
                // tells the agent to stop.
                if (offset + (last - first) < total)
                    answer["nextOffset"] = offset + (last - first);
                return JsonValue(std::move(answer));
            };
            return deliveredTo(context.owner(), diagnostics->analyze(document))
                .andThen([answerFor](const QList<TextDiagnostic> &found) {
                    // answerFor holds copies of the text, title and numbers, so the worker can run
                    // it without calling back into the editor.
                    return runWorker(QStringLiteral("morvane-spell-answer"),
                        [answerFor, found] { return answerFor(found); });
                });
        });
}

} // namespace

// Each tool is given only what it uses. The two tools that go through all chapters share one
// loader, and the clock is the caller's own, so the caller can see which runs were marked on it.
QList<MorvaneToolPointer> readingTools(
    const BookToolDependencies &dependencies, const std::shared_ptr<AuthorClock> &clock)
{
    return {
        currentDateTimeTool(clock),
        projectInfoTool(dependencies.projectInfo),
        openChapterTextTool(dependencies),
        openChapterTool(dependencies.openChapter),
        textDiagnosticsTool(dependencies),
        listChaptersTool(dependencies.chapterLoader),
        readChapterTool(dependencies.chapterLoader),
    };
}

} // namespace morvane::book_tools
