/*
 * Builds the set of sections for one open book and wires them to one another. Sections are added
 * in dependency order: what an earlier one offers, such as its marks, edits or known words, is
 * passed to those added later. The finished set also carries the entry points the screen calls
 * into. Nothing is built until the returned maker is called with a book.
 */
#include "app/morvane_book_sections.h"

#include "features/ai/presentation/agent_section.h"
#include "features/characters/application/character_known_words.h"
#include "features/characters/presentation/characters_section.h"
#include "features/edits/presentation/edits_section.h"
#include "features/history/presentation/history_section.h"
#include "features/notes/presentation/notes_section.h"
#include "features/search/presentation/search_section.h"
#include "features/statistics/presentation/statistics_section.h"
#include "features/tasks/presentation/tasks_section.h"
#include "features/text_analysis/presentation/spelling_section.h"
#include "features/workspace/presentation/working_changes_section.h"

namespace morvane {
namespace {

BookSections makeSections(BookSectionContext &book, const MorvaneBookSectionsInputs &inputs)
{
    BookSections sections(book);
    auto &changes = sections.add<WorkingChangesSection>();
    auto &notes = sections.add<NotesSection>(changes.marks());
    auto &edits = sections.add<EditsSection>();
    auto &tasks = sections.add<TasksSection>();
    auto &characters = sections.add<CharactersSection>();
    sections.add<SpellingSection>(characters.knownWords(), inputs.spellEngine);
    sections.add<SearchSection>();
    sections.add<StatisticsSection>();
    auto &history = sections.add<HistorySection>(changes.changes(), edits.edits());
    // Added after notes, edits, tasks and characters, since it takes a service from each of them.
    auto &agent = sections.add<AgentSection>(AgentSection::Services { .notes = notes.service(),
                                                 .edits = edits.service(),
                                                 .tasks = tasks.service(),
                                                 .characters = characters.service() },
        AgentSection::Inputs { .settings = inputs.agentSettings,
            .openSettings = inputs.openAgentSettings,
            .runtime = inputs.agentRuntime });

    QObject::connect(
        &characters, &CharactersSection::agentAsked, &agent, &AgentSection::focusOnCharacter);
    // The lambdas refer to the history section itself, not to the local reference, so they outlive
    // this function as long as the set keeps that section at the same address.
    sections.screenParts = { .changes = &changes,
        .edits = edits.edits(),
        .openHistory = [&history] { history.openHistory(); },
        .openUnreadableChapterHistory
        = [&history](const QString &chapterId) { history.offerLastReadableText(chapterId); },
        .saveVersion = [&history] { return history.saveVersion(); } };
    return sections;
}

} // namespace

BookSectionsMaker morvaneBookSections(MorvaneBookSectionsInputs inputs)
{
    // The maker holds the inputs itself and only reads them, so one maker can serve several books
    // in turn.
    return [inputs = std::move(inputs)](
               BookSectionContext &book) { return makeSections(book, inputs); };
}

} // namespace morvane
