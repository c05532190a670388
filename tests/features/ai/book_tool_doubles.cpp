/*
 * Runs the book tools over a real BookSession, while edits, notes, tasks and diagnostics are
 * answered by fakes. ToolBook opens the session and loads its outline, dependencies() ties the
 * tools to that live session, and call() runs one tool and turns its answer or its exception into
 * a string. The fakes finish their futures at once and judge their input by fixed rules. The
 * dependencies hold pointers into ToolBook, so it has to outlive every registry built from them.
 */
#include "book_tool_doubles.h"

#include "core/base/delivered_to.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/future_wait.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace morvane::test {

QFuture<EditProposalResult> FakeEdits::proposeEdit(const QString &chapterId, BookEditKind kind, const QString &quote,
    const QString &replacement, const QString &reason, int occurrence)
{
    // Recorded before the quote is checked, so a failed proposal also uses up a number: after one
    // missing quote the first success is "edit-2".
    calls.append(Call { chapterId, kind, quote, replacement, reason, occurrence });
    if (missing.contains(quote))
        return QtFuture::makeReadyFuture(EditProposalResult(EditProposalFailed(EditProposalError::anchorNotFound)));
    return QtFuture::makeReadyFuture(EditProposalResult(EditProposed(
        BookEdit(QStringLiteral("edit-%1").arg(calls.size()), chapterId, kind, quote, replacement, reason, UtcTime()),
        false)));
}

QFuture<EditProposalResult> FakeEdits::proposeAppend(const QString &chapterId,
    const std::optional<QString> &anchorBlockId, const QString &content, const QString &reason)
{
    if (content.isEmpty())
        return QtFuture::makeReadyFuture(EditProposalResult(EditProposalFailed(EditProposalError::emptyContent)));
    // One block id counts as known, whatever the chapter. "c1-b1" is kept in the edit with the
    // flag false; another id is dropped and the flag is true; no anchor at all gives no anchor and
    // false.
    const bool known = anchorBlockId == QStringLiteral("c1-b1");
    return QtFuture::makeReadyFuture(EditProposalResult(EditProposed(
        BookEdit(QStringLiteral("edit-append"), chapterId, BookEditKind::append, QString(), content, reason, UtcTime(),
            known ? anchorBlockId : std::nullopt),
        anchorBlockId && !known)));
}

QFuture<NoteCreationResult> FakeNotes::createNote(const QString &quote, const QString &chapterId, const QString &text)
{
    // The chapter is checked before the quote, so an empty chapter id wins over a wrong quote.
    if (chapterId.isEmpty())
        return QtFuture::makeReadyFuture(NoteCreationResult(NoteCreationFailed(NoteCreationError::chapterUnavailable)));
    if (quote != QStringLiteral("Текст c1"))
        return QtFuture::makeReadyFuture(NoteCreationResult(NoteCreationFailed(NoteCreationError::anchorNotFound)));
    return QtFuture::makeReadyFuture(
        NoteCreationResult(NoteCreated(BookNote(QStringLiteral("note-1"), chapterId, text, quote, UtcTime()))));
}

QList<BookTask> FakeTasks::listTasks(bool includeArchived) const
{
    QList<BookTask> shown;
    for (const BookTask &task : tasks) {
        if (includeArchived || task.status() != BookTaskStatus::archived)
            shown.append(task);
    }
    return shown;
}

QFuture<BookTask> FakeTasks::createTask(const QString &title, BookTaskPriority priority, std::optional<UtcTime> dueDate)
{
    // The number comes from the length of the list: with two tasks present the new one is
    // "task-3".
    tasks.append(BookTask(QStringLiteral("task-%1").arg(tasks.size() + 1), title, priority, BookTaskStatus::open,
        dueDate, UtcTime(), std::nullopt));
    return QtFuture::makeReadyFuture(tasks.last());
}

QFuture<bool> FakeTasks::setStatus(const QString &id, BookTaskStatus status)
{
    // Taken by reference so that the rebuilt task lands in the list. Its completedAt is carried
    // over as it was, whatever the new status.
    for (BookTask &task : tasks) {
        if (task.id() == id) {
            task = BookTask(task.id(), task.title(), task.priority(), status, task.dueDate(), task.createdAt(),
                task.completedAt());
            return QtFuture::makeReadyFuture(true);
        }
    }
    return QtFuture::makeReadyFuture(false);
}

QFuture<QList<TextDiagnostic>> FakeDiagnostics::analyze(const TextDiagnosticsDocument &document) const
{
    QList<TextDiagnostic> found;
    // A QHash has no fixed order, so findings for several words may come in any order; those for
    // one word follow the text.
    for (auto word = misspelt.cbegin(); word != misspelt.cend(); ++word) {
        // Searching on from at + 1 also finds overlaps: "ана" in "анана" is found at 0 and at 2.
        // Word boundaries are not looked at.
        for (qsizetype at = document.text.indexOf(word.key()); at >= 0; at = document.text.indexOf(word.key(), at + 1)) {
            // When stale, the range runs past the text: in 20 characters it ends at 25.
            const qsizetype end = stale ? document.text.size() + 5 : at + word.key().size();
            QList<TextSuggestion> suggestions;
            for (const QString &suggestion : word.value())
                suggestions.append(TextSuggestion(suggestion));
            found.append(TextDiagnostic(QStringLiteral("hunspell:%1:%2").arg(at).arg(end), document.id,
                DiagnosticKind::spelling, DiagnosticSeverity::error, TextOffsetRange(at, end),
                QStringLiteral("Неизвестное слово «%1».").arg(word.key()), suggestions, QStringLiteral("unknown-word"),
                QStringLiteral("hunspell")));
        }
    }
    return QtFuture::makeReadyFuture(found);
}

// Members are built in the order the header declares them, which puts the book before the session
// and the session before the services that refer to it. The layout lambda reads its field when
// called, so a test can change the layout later. The clock stands at 10:30, three hours ahead of
// UTC.
ToolBook::ToolBook(int chapters)
    : book(chapters)
    , session(std::make_unique<BookSession>(book.session(), book.repository(),
          BookSession::Options { std::chrono::milliseconds(60000), {}, {} }))
    , structure(std::make_shared<BookSessionStructureService>(*session))
    , pages(std::make_shared<BookSessionPageStructureService>(*session, [this] { return layout; }, nullptr,
          std::chrono::milliseconds(300), std::chrono::milliseconds(10)))
    , history(std::make_shared<BookSessionHistoryService>(*session, book.repository(), pages))
    , now(QDate(2026, 5, 1), QTime(10, 30), QTimeZone(3 * 3600))
{
    // The chapter loader walks the session's outline, so it is loaded before any tool can ask.
    resultOf(session->loadOutline());
}

ToolBook::~ToolBook() = default;

BookToolDependencies ToolBook::dependencies()
{
    BookToolDependencies deps;
    deps.chapterLoader = [this] {
        QList<BookContextChapter> chapters;
        for (const ChapterRef &ref : session->outline().chapters()) {
            // The open chapter is taken from the editor, so the tools see its current text and not
            // the stored one.
            const MorvaneDocument document = ref.id() == session->openChapterId()
                ? editor().document()
                : book.storedChapter(ref.id());
            QStringList texts;
            for (const MorvaneBlock &block : document.blocks())
                texts.append(block.text());
            chapters.append(BookContextChapter { ref.id(), ref.title(), texts.join(QStringLiteral("\n\n")) });
        }
        return QtFuture::makeReadyFuture(chapters);
    };
    deps.editorController = [this] { return session->documentController(); };
    deps.edits = &edits;
    deps.notes = &notes;
    // Answers true when the session really ended up on the requested chapter, which is checked
    // after the opening is over.
    deps.openChapter = [this](const QString &id) {
        return deliveredTo(session.get(), session->openChapter(id))
            .andThen([this, id] { return session->openChapterId() == id; })
            .future();
    };
    // The session marks "nothing open" with an empty id; the tools get nullopt for it.
    deps.openChapterId = [this]() -> std::optional<QString> {
        if (session->openChapterId().isEmpty())
            return std::nullopt;
        return session->openChapterId();
    };
    deps.openChapterText = [this] { return editor().plainText(); };
    deps.openChapterTitle = [this] { return editor().title(); };
    deps.pages = pages;
    deps.history = history;
    deps.projectInfo = [] { return BookProjectInfo { QStringLiteral("Книга"), QStringLiteral("Андрей Белый") }; };
    // Copies the loader, so it has to come after chapterLoader is set.
    deps.search = std::make_shared<LexicalBookSearch>(deps.chapterLoader);
    deps.structure = structure;
    deps.tasks = &tasks;
    deps.diagnostics = diagnostics;
    // Reads the field at each call, so a test can move the time after the registry is built.
    deps.now = [this] { return now; };
    return deps;
}

QString ToolBook::call(const QString &name, const char *arguments, const QString &runId)
{
    // Built at the first call and kept. Swapping the diagnostics pointer after that has no effect,
    // while changes inside the fakes are seen.
    if (!tools)
        tools = registry();
    const MorvaneToolPointer tool = tools->find(name);
    if (!tool)
        return QStringLiteral("no tool ") + name;
    try {
        QFuture<JsonValue> answer = tool->execute(
            JsonValue(Json::parse(arguments)), ToolExecutionContext(runId, {}, &run));
        if (!settle(answer))
            return QStringLiteral("<not finished>");
        // result() rethrows what the tool's future holds, so a late failure, a direct throw and
        // malformed arguments all end in the catch below.
        return QString::fromUtf8(answer.result().compactText());
    } catch (const std::exception &error) {
        return QStringLiteral("throws: ") + QString::fromUtf8(error.what());
    }
}

} // namespace morvane::test
