#include "features/ai/application/book_tools.h"

#include "features/ai/application/ask_author_tool.h"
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
    if (m_grounded.size() >= kMaxGroundedRuns)
        m_grounded.clear();
    m_grounded.insert(runId);
}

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
    tools.append(dependencies.appendedTools);
    return MorvaneToolRegistry(tools);
}

} // namespace morvane
