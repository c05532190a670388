// A real book session in a temporary folder with the agent's services over it, stand-ins for the
// services whose own tests live elsewhere (edits, notes, tasks, spelling), and calling a tool of
// the registry as the gate would.
#pragma once

#include "features/ai/application/book_tools.h"
#include "features/ai/infrastructure/book_session_history_service.h"
#include "features/ai/infrastructure/book_session_page_structure_service.h"
#include "features/ai/infrastructure/book_session_structure_service.h"
#include "features/edits/application/edits_service.h"
#include "features/notes/application/notes_service.h"
#include "features/tasks/application/tasks_service.h"
#include "features/text_analysis/domain/text_diagnostics_service.h"
#include "features/workspace/application/book_session.h"
#include "support/project_book_fixture.h"

#include <QDateTime>

namespace morvane::test {

class FakeEdits : public EditsService
{
public:
    struct Call
    {
        QString chapterId;
        BookEditKind kind;
        QString quote;
        QString replacement;
        QString reason;
        int occurrence;
    };
    QList<Call> calls;
    // Quotes that are not in the chapter.
    QStringList missing;

    QFuture<EditProposalResult> proposeEdit(const QString &chapterId, BookEditKind kind, const QString &quote,
        const QString &replacement, const QString &reason, int occurrence) override;
    QFuture<EditProposalResult> proposeAppend(const QString &chapterId, const std::optional<QString> &anchorBlockId,
        const QString &content, const QString &reason) override;
    QFuture<bool> acceptEdit(const QString &) override { return QtFuture::makeReadyFuture(false); }
    QFuture<bool> rejectEdit(const QString &id) override { return QtFuture::makeReadyFuture(id == QLatin1String("edit-1")); }
    QList<BookEdit> listEdits() const override { return {}; }
    std::optional<BookEdit> getEdit(const QString &) const override { return std::nullopt; }
    std::optional<AppliedEditPlace> appliedEdit(const QString &) const override { return std::nullopt; }
};

class FakeNotes : public NotesService
{
public:
    QList<BookNote> listNotes() const override { return {}; }
    QFuture<NoteCreationResult> createNote(const QString &quote, const QString &chapterId, const QString &text) override;
    QFuture<BookNote> createPersonalNote(const QString &) override { return {}; }
    QFuture<bool> updateNoteText(const QString &, const QString &) override { return {}; }
    QFuture<bool> deleteNote(const QString &) override { return {}; }
};

class FakeTasks : public TasksService
{
public:
    QList<BookTask> tasks;
    QList<BookTask> listTasks(bool includeArchived = false) const override;
    std::optional<BookTask> getTask(const QString &) const override { return std::nullopt; }
    QFuture<BookTask> createTask(const QString &title, BookTaskPriority priority, std::optional<UtcTime> dueDate) override;
    QFuture<bool> updateTask(const QString &, std::optional<QString>, std::optional<BookTaskPriority>,
        std::optional<UtcTime>, bool) override
    {
        return QtFuture::makeReadyFuture(false);
    }
    QFuture<bool> setStatus(const QString &id, BookTaskStatus status) override;
    QFuture<bool> deleteTask(const QString &) override { return QtFuture::makeReadyFuture(false); }
};

class FakeDiagnostics : public TextDiagnosticsService
{
public:
    // Every occurrence of these words is a finding with these suggestions.
    QHash<QString, QStringList> misspelt;
    // A finding whose range is no longer in the text.
    bool stale = false;
    QFuture<QList<TextDiagnostic>> analyze(const TextDiagnosticsDocument &document) const override;
};

struct ToolBook
{
    explicit ToolBook(int chapters = 3);
    ~ToolBook();

    BookToolDependencies dependencies();
    MorvaneToolRegistry registry() { return buildBookToolRegistry(dependencies()); }
    // The tool's answer as compact JSON, or "throws: " and the failure's text.
    QString call(const QString &tool, const char *arguments = "{}", const QString &runId = QStringLiteral("run-1"));
    MorvaneEditorController &editor() const { return *session->documentController(); }

    // Stands for the agent's run, which owns every tool call.
    QObject run;
    ProjectBookFixture book;
    std::unique_ptr<BookSession> session;
    std::shared_ptr<BookSessionStructureService> structure;
    QList<QStringList> layout;
    std::shared_ptr<BookSessionPageStructureService> pages;
    std::shared_ptr<BookSessionHistoryService> history;
    FakeEdits edits;
    FakeNotes notes;
    FakeTasks tasks;
    std::shared_ptr<FakeDiagnostics> diagnostics = std::make_shared<FakeDiagnostics>();
    QDateTime now;
    std::optional<MorvaneToolRegistry> tools;
};

} // namespace morvane::test
