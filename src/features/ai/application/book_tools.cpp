/*
 * Gathers the agent tools of one open book into a single registry, in a fixed order, leaving out
 * the history and memory families when their services are not given. One clock goes to both the
 * reading family and the note and task family, so a run marked through it can be recognised by
 * either. Tools that act on the open chapter are then swapped for guards that ask for a refusal at
 * each execution. The caller's appended tools join after that step and stay unguarded.
 */
#include "features/ai/application/book_tools.h"

#include "features/ai/application/ask_author_tool.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/ai/application/writing_guide.h"
#include "features/ai/infrastructure/embedded_writing_skill.h"

namespace morvane {

AuthorClock::AuthorClock(std::function<QDateTime()> now)
    : m_now(std::move(now))
{
}

QDateTime AuthorClock::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTime();
}

void AuthorClock::markGrounded(const QString &runId)
{
    // The size is tested before the insert, so the set never grows past 256. A full set is emptied
    // even when this run is already in it, and the forgotten runs must be marked again.
    if (m_grounded.size() >= kMaxGroundedRuns)
        m_grounded.clear();
    m_grounded.insert(runId);
}

namespace {

// The tools that read or change the chapter open in the editor.
bool actsOnOpenChapter(const QString &name)
{
    // Matching is by exact tool name, so a renamed tool loses its guard until its entry here is
    // changed too.
    static const QSet<QString> names { QStringLiteral("get_open_chapter"),
        QStringLiteral("list_text_diagnostics"), QStringLiteral("list_pages"),
        QStringLiteral("create_page"), QStringLiteral("move_page"),
        QStringLiteral("move_page_to_chapter"), QStringLiteral("move_pages_to_chapter"),
        QStringLiteral("delete_page"), QStringLiteral("delete_pages"),
        QStringLiteral("restore_page"), QStringLiteral("propose_edit"),
        QStringLiteral("propose_edits"), QStringLiteral("propose_append"),
        QStringLiteral("replace_text") };
    return names.contains(name);
}

// A tool over the open chapter that refuses while the open chapter cannot be worked on, before
// it reads or changes anything.
class OpenChapterTool : public MorvaneTool
{
public:
    OpenChapterTool(MorvaneToolPointer tool, std::function<std::optional<QString>()> refusal)
        : m_tool(std::move(tool))
        , m_refusal(std::move(refusal))
    { }
    QString name() const override { return m_tool->name(); }
    QString description() const override { return m_tool->description(); }
    JsonValue inputSchema() const override { return m_tool->inputSchema(); }
    ToolRisk risk() const override { return m_tool->risk(); }
    QFuture<JsonValue> execute(
        const JsonValue &arguments, const ToolExecutionContext &context) const override
    {
        // Asked at each call and not at construction, so the answer follows the chapter's present
        // state.
        if (const std::optional<QString> refused = m_refusal())
            return book_tools::failWith(*refused);
        return m_tool->execute(arguments, context);
    }

private:
    MorvaneToolPointer m_tool;
    std::function<std::optional<QString>()> m_refusal;
};

} // namespace

MorvaneToolRegistry buildBookToolRegistry(const BookToolDependencies &dependencies)
{
    static const MorvaneToolPointer askAuthor = std::make_shared<AskAuthorTool>();
    const auto clock = std::make_shared<AuthorClock>(dependencies.now);
    QList<MorvaneToolPointer> tools { askAuthor };
    const QList<MorvaneToolPointer> reading = book_tools::readingTools(dependencies, clock);
    // The guide comes third, between the clock and the project's settings.
    tools.append(reading.first());
    tools.append(std::make_shared<WritingGuideTool>(
        [](const QString &topic) { return loadEmbeddedWritingGuide(topic); }));
    tools.append(reading.mid(1));
    tools.append(book_tools::structureTools(dependencies));
    tools.append(book_tools::pageTools(dependencies));
    if (dependencies.history)
        tools.append(book_tools::historyTools(dependencies));
    tools.append(book_tools::searchTool(dependencies));
    tools.append(book_tools::editNoteTaskTools(dependencies, clock));
    if (dependencies.memory)
        tools.append(book_tools::memoryTools(dependencies));
    if (dependencies.openChapterRefusal) {
        // The loop variable is a reference, so each guard takes the place of its tool and the
        // order holds.
        for (MorvaneToolPointer &tool : tools) {
            if (actsOnOpenChapter(tool->name()))
                tool = std::make_shared<OpenChapterTool>(tool, dependencies.openChapterRefusal);
        }
    }
    tools.append(dependencies.appendedTools);
    return MorvaneToolRegistry(tools);
}

} // namespace morvane
