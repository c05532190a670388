// The catalogue of agent tools over one open book, in its fixed order: reading, chapter
// structure, pages, history (with a history service), search, notes, proposals and replace,
// tasks, memory (with a memory), then the character tools when the characters feature gives
// them. The services must outlive the registry.
#pragma once

#include "features/ai/domain/book_search.h"
#include "features/ai/domain/morvane_tool.h"

#include <QDateTime>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class BookHistoryService;
class BookMemory;
class BookPageStructureService;
class BookStructureService;
class EditsService;
class MorvaneEditorController;
class NotesService;
class TasksService;
class TextDiagnosticsService;

struct BookProjectInfo
{
    QString title;
    QString author;
};

// The author's clock for one registry and the runs that have looked at it: due dates are taken
// only in a run that asked for the current date first.
class AuthorClock
{
public:
    static constexpr int kMaxGroundedRuns = 256;

    explicit AuthorClock(std::function<QDateTime()> now = {});
    QDateTime now() const;
    // Forgets every run once 256 are kept, then keeps this one.
    void markGrounded(const QString &runId);
    bool isGrounded(const QString &runId) const { return m_grounded.contains(runId); }

private:
    std::function<QDateTime()> m_now;
    QSet<QString> m_grounded;
};

struct BookToolDependencies
{
    BookChapterLoader chapterLoader;
    std::function<MorvaneEditorController *()> editorController;
    EditsService *edits = nullptr;
    // Optional: without it there are no history tools.
    std::shared_ptr<BookHistoryService> history;
    // Optional: without it there are no memory tools.
    BookMemory *memory = nullptr;
    NotesService *notes = nullptr;
    // Opens the chapter and yields whether it is the open one afterwards.
    std::function<QFuture<bool>(const QString &chapterId)> openChapter;
    std::function<std::optional<QString>()> openChapterId;
    // Why nothing can be done in the open chapter now (the chapter the author sees cannot be
    // read): every tool that reads or changes the open chapter answers it as its error. None
    // when the open chapter can be worked on; optional.
    std::function<std::optional<QString>()> openChapterRefusal;
    // The editor's plain text: blocks that are not pending proposals, joined by a blank line.
    std::function<QString()> openChapterText;
    std::function<QString()> openChapterTitle;
    std::shared_ptr<BookPageStructureService> pages;
    std::function<BookProjectInfo()> projectInfo;
    std::shared_ptr<AgentBookSearchIndex> search;
    std::shared_ptr<BookStructureService> structure;
    TasksService *tasks = nullptr;
    std::shared_ptr<TextDiagnosticsService> diagnostics;
    // The author's local time; the system's when empty.
    std::function<QDateTime()> now;
    // Appended after the book's own tools, in their order (the character tools).
    QList<MorvaneToolPointer> appendedTools;
};

MorvaneToolRegistry buildBookToolRegistry(const BookToolDependencies &dependencies);

namespace book_tools {
// Each family of tools in its order.
QList<MorvaneToolPointer> readingTools(const BookToolDependencies &dependencies,
    const std::shared_ptr<AuthorClock> &clock);
QList<MorvaneToolPointer> structureTools(const BookToolDependencies &dependencies);
QList<MorvaneToolPointer> pageTools(const BookToolDependencies &dependencies);
QList<MorvaneToolPointer> historyTools(const BookToolDependencies &dependencies);
MorvaneToolPointer searchTool(const BookToolDependencies &dependencies);
QList<MorvaneToolPointer> editNoteTaskTools(const BookToolDependencies &dependencies,
    const std::shared_ptr<const AuthorClock> &clock);
QList<MorvaneToolPointer> memoryTools(const BookToolDependencies &dependencies);
} // namespace book_tools

} // namespace morvane
