/*
 * Builds the agent's chat for one book session. buildChat loads the settings, picks runtime and
 * model, ties the context builder, the tools and the session store to the session and hands them
 * to an AgentChatController; model() stops after the choice of the model. loadAgentChapters
 * supplies the chapters for the context, the tools and the search, while OpenChapter answers
 * questions about the chapter on screen. The functions given to the tools look at the session when
 * called, not when the chat is built, and do so through a QPointer because it may be gone.
 */
#include "features/ai/infrastructure/workspace_agent_controller_factory.h"

#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/ai/application/book_context_builder.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/ai/domain/book_search.h"
#include "features/ai/infrastructure/book_session_history_service.h"
#include "features/ai/infrastructure/book_session_page_structure_service.h"
#include "features/ai/infrastructure/book_session_structure_service.h"
#include "features/ai/infrastructure/configured_ai_runtime.h"
#include "features/ai/infrastructure/embedded_writing_skill.h"
#include "features/ai/infrastructure/workspace_agent_session_store_io.h"
#include "features/characters/application/character_tools.h"
#include "features/characters/application/characters_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/memory/application/book_memory.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/text_analysis/infrastructure/bundled_text_diagnostics_service.h"
#include "features/workspace/application/book_session.h"

#include <QPointer>

namespace morvane {
namespace {

const QString kNotConfigured
    = QStringLiteral("Укажите ключ доступа в меню «Настройки → Настройки агента».");
// The two context windows serve only models the catalogue doesn't list; a listed one brings its
// own descriptor.
constexpr qint64 kGigaChatContextWindow = 128000;
constexpr qint64 kDeepSeekContextWindow = 1000000;
// Applies to each list of the character card on its own: up to five facts, five arc points, five
// relationships and five mentions.
constexpr int kCardListLimit = 5;

BookContextChapter contextChapterOf(const MorvaneDocument &document)
{
    QStringList texts;
    texts.reserve(document.blocks().size());
    for (const MorvaneBlock &block : document.blocks())
        texts.append(block.text());
    return BookContextChapter { document.id(), document.title(), texts.join(QStringLiteral("\n\n")) };
}

// The fixed traits come first, in this order, and the custom ones last. With no trait at all the
// result is empty, and the card then leaves out its voice line.
QString voiceText(const CharacterVoice &voice)
{
    QStringList tags;
    if (voice.shortSentences())
        tags.append(QStringLiteral("короткие фразы"));
    if (voice.avoidsDirectAnswers())
        tags.append(QStringLiteral("избегает прямых ответов"));
    if (voice.colloquial())
        tags.append(QStringLiteral("разговорная речь"));
    if (voice.avoidsForeignWords())
        tags.append(QStringLiteral("избегает иностранных слов"));
    if (voice.rarelyUsesNames())
        tags.append(QStringLiteral("редко обращается по имени"));
    tags.append(voice.customTraits());
    return tags.join(QStringLiteral(", "));
}

// The table points at the character's own strings and sets the order of the lines. An empty field
// drops out with its label: a character with only a goal gives one line.
QString profileText(const BookCharacter &character)
{
    const std::pair<const char *, const QString *> lines[] = {
        { "Характер: ", &character.personality() },
        { "Цель: ", &character.goal() },
        { "Мотивация: ", &character.motivation() },
        { "Страх: ", &character.fear() },
        { "Внутренний конфликт: ", &character.innerConflict() },
        { "Текущее состояние: ", &character.currentState() },
        { "Секреты: ", &character.secrets() },
    };
    QStringList kept;
    for (const auto &[label, value] : lines) {
        if (!value->isEmpty())
            kept.append(QString::fromUtf8(label) + *value);
    }
    return kept.join(QLatin1Char('\n'));
}

// Lists relationships in either direction and names the other side: one from A to B shows B on A's
// card and A on B's.
QString relationshipsText(const CharactersService &characters, const QString &id)
{
    QStringList lines;
    for (const CharacterRelationship &relationship : characters.relationships()) {
        // Only matching relationships add a line, so the limit counts those and not the ones
        // skipped below.
        if (lines.size() == kCardListLimit)
            break;
        const bool source = relationship.fromCharacterId() == id;
        if (!source && relationship.toCharacterId() != id)
            continue;
        const QString otherId = source ? relationship.toCharacterId()
                                       : relationship.fromCharacterId();
        // A character that isn't found is shown by its ID, so the relationship still appears.
        const std::optional<BookCharacter> other = characters.get(otherId);
        QString line = QStringLiteral("- ") + (other ? other->name() : otherId) + QStringLiteral(": ")
            + QString::fromUtf8(relationshipKindName(relationship.kind())) + QStringLiteral(", ")
            + QString::fromUtf8(relationshipStateName(relationship.state()));
        if (!relationship.description().isEmpty())
            line += QStringLiteral(" — ") + relationship.description();
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// The agent's open chapter, the one the author sees, read when called; the session may be gone
// by then. One that cannot be read is on screen while the editor keeps another chapter: the
// agent has no editor then, and what acts on the open chapter refuses.
struct OpenChapter
{
    // Becomes null when the session is destroyed, and so does the pointer in each copy of this
    // struct that the tools hold.
    QPointer<BookSession> session;
    std::function<std::optional<QString>()> unreadableShown;

    // Gives the outline entry of the unreadable chapter on screen. An ID the outline doesn't hold
    // has index -1 and counts as none, so the editor's chapter is used again.
    std::optional<ChapterRef> unreadable() const
    {
        const std::optional<QString> id
            = session && unreadableShown ? unreadableShown() : std::nullopt;
        const qsizetype index = id ? session->outline().indexOf(*id) : -1;
        if (index < 0)
            return std::nullopt;
        return session->outline().chapters().at(index);
    }
    // Null in three cases: the session is gone, an unreadable chapter is on screen, or the session
    // has no document controller. A caller that gets a controller may therefore use session
    // without a check.
    MorvaneEditorController *controller() const
    {
        return session && !unreadable() ? session->documentController() : nullptr;
    }
    // The chapter on screen goes before the editor's: with c1 in the editor and an unreadable c2
    // on screen, this gives c2 while controller() gives null.
    std::optional<QString> id() const
    {
        if (const std::optional<ChapterRef> shown = unreadable())
            return shown->id();
        if (!controller())
            return std::nullopt;
        return session->openChapterId();
    }
    // Has a value only while an unreadable chapter is on screen. The text names that chapter,
    // unless its title is blank or the placeholder, and says that nothing was changed.
    std::optional<QString> refusal() const
    {
        const std::optional<ChapterRef> shown = unreadable();
        if (!shown)
            return std::nullopt;
        const QString title = shown->title().trimmed().isEmpty()
                || shown->title() == untitledChapterTitle()
            ? QString()
            : QStringLiteral("«") + shown->title() + QStringLiteral("», ");
        return QStringLiteral("Открытая глава — ") + title
            + QStringLiteral("та, что у автора на экране; ничего не изменено. ")
            + book_tools::unreadableChapterNote(BookContextChapter {
                shown->id(), shown->title(), {}, shown->unreadableReason() });
    }
};

// Throws AgentNotConfiguredException before a runtime is made. A runtime function among the inputs
// replaces the configured runtime, but the model comes from the settings either way.
AgentModelChoice modelChoiceFor(const WorkspaceAgentFactoryInputs &in, const AgentSettings &settings)
{
    if (!settings.isConfigured())
        throw AgentNotConfiguredException(kNotConfigured);
    return { in.runtime ? in.runtime(settings)
                        : createConfiguredAiRuntime(AgentProviderChoice { settings.providerId(),
                              settings.apiToken().trimmed(), settings.thinkingEnabled() }),
        agentModelFor(settings) };
}

// The inputs are taken by value so that the coroutine's frame keeps them across each co_await,
// after create() has returned; the plain session and repository pointers are read from them.
QFuture<WorkspaceAgentChat> buildChat(std::shared_ptr<const WorkspaceAgentFactoryInputs> in)
{
    BookSession *const session = in->session;
    ProjectRepository *const repository = in->repository;
    const AgentSettings settings = co_await awaitOn(session, in->settings->load());
    // Done before the skill is loaded and the services are made, so unconfigured settings end the
    // build early.
    AgentModelChoice chosen = modelChoiceFor(*in, settings);
    const QString skill = co_await awaitOn(session, loadEmbeddedWritingSkill());

    const QString folder = session->project().workspacePath();
    std::shared_ptr<WorkspaceAgentSessionStore> sessionStore
        = createWorkspaceAgentSessionStore(folder);
    // The lambdas below hold their own copies of this and ask it at call time, so they follow the
    // author from chapter to chapter.
    const OpenChapter open { session, in->unreadableChapterShown };
    auto structure
        = std::make_shared<BookSessionStructureService>(*session, [open] { return open.id(); });
    auto pages = std::make_shared<BookSessionPageStructureService>(*session, in->pages);
    auto history = std::make_shared<BookSessionHistoryService>(*session, *repository, pages);

    const QPointer<BookSession> guarded(session);
    // Shared by the context builder, the tools and the search. After the session is gone it gives
    // an empty list; the repository is a plain pointer without such a check and has to outlive the
    // loader.
    const BookChapterLoader chapters = [guarded, repository] {
        if (!guarded)
            return QtFuture::makeReadyFuture(QList<BookContextChapter>());
        return loadAgentChapters(*guarded, *repository);
    };
    auto contextBuilder = std::make_shared<const BookContextBuilder>(chapters, skill);

    BookToolDependencies tools;
    tools.chapterLoader = chapters;
    tools.editorController = [open] { return open.controller(); };
    tools.edits = in->edits;
    tools.history = history;
    tools.memory = in->memory;
    tools.notes = in->notes;
    // The future holds true when the chapter was opened and false when it was not; for an
    // unreadable chapter the continuation throws instead.
    tools.openChapter = [guarded, in](const QString &chapterId) -> QFuture<bool> {
        if (!guarded)
            return QtFuture::makeReadyFuture(false);
        // The screen opens it where there is one, so that the author sees what the agent opened.
        const QFuture<bool> opened = in->openChapter
            ? in->openChapter(chapterId)
            : deliveredTo(guarded.data(), guarded->openChapter(chapterId))
                  .andThen([guarded, chapterId] {
                      return guarded && guarded->openChapterId() == chapterId;
                  })
                  .future();
        return deliveredTo(guarded.data(), opened)
            .andThen([guarded, chapterId](bool done) {
                if (done || !guarded)
                    return done;
                // A chapter that cannot be read is refused for that reason, by its title: the
                // agent passes the answer on to the author.
                const BookOutline &outline = guarded->outline();
                const qsizetype index = outline.indexOf(chapterId);
                // An index of -1, for a chapter the outline doesn't hold, falls through to a plain
                // false.
                if (index >= 0 && outline.chapters().at(index).isUnreadable()) {
                    const ChapterRef &chapter = outline.chapters().at(index);
                    throw MorvaneException(
                        chapterUnreadableText(chapter.title(), chapter.unreadableReason()));
                }
                return false;
            })
            .future();
    };
    tools.openChapterId = [open] { return open.id(); };
    tools.openChapterRefusal = [open] { return open.refusal(); };
    // Empty while an unreadable chapter is on screen; openChapterRefusal tells that case apart
    // from a chapter without text.
    tools.openChapterText = [open] {
        const MorvaneEditorController *controller = open.controller();
        return controller ? controller->plainText() : QString();
    };
    tools.openChapterTitle = [open] {
        const MorvaneEditorController *controller = open.controller();
        return controller ? controller->document().title() : QString();
    };
    tools.pages = pages;
    tools.projectInfo = in->projectInfo;
    tools.search = std::make_shared<LexicalBookSearch>(chapters);
    tools.structure = structure;
    tools.tasks = in->tasks;
    tools.diagnostics = std::make_shared<BundledTextDiagnosticsService>();
    if (in->characters)
        tools.appendedTools = buildCharacterTools(*in->characters);

    // Both functions stay empty without a book memory. With one, they allow for its deletion: no
    // context then, and a load that is finished at once.
    std::function<std::optional<QString>()> memoryContext;
    std::function<QFuture<void>()> memoryLoad;
    if (BookMemory *memory = in->memory) {
        const QPointer<BookMemory> kept(memory);
        memoryContext = [kept]() -> std::optional<QString> {
            if (!kept)
                return std::nullopt;
            return kept->asContext();
        };
        memoryLoad = [kept] { return kept ? kept->load() : QtFuture::makeReadyFuture(); };
    }
    std::function<std::optional<AgentCharacterContext>(const QString &)> characterContext;
    if (CharactersService *characters = in->characters) {
        characterContext = [characters](const QString &characterId) {
            return characterFocusCard(*characters, characterId);
        };
    }
    // Filled by position, so the order here has to match the fields of AgentChatDependencies.
    AgentChatDependencies deps {
        std::move(chosen.runtime),
        chosen.model,
        // The inputs stay alive with the chat: its functions read them when called.
        [contextBuilder, in, guarded](const BookContextRequest &request) {
            return contextBuilder->build(request, guarded.data());
        },
        [open]() -> std::optional<BookContextChapter> {
            // No chapter is given while an unreadable one is on screen. A non-null controller also
            // shows that the session is alive, so it is used unchecked below.
            const MorvaneEditorController *controller = open.controller();
            if (!controller)
                return std::nullopt;
            return BookContextChapter { open.session->openChapterId(),
                controller->document().title(), controller->plainText() };
        },
        buildBookToolRegistry(tools),
        std::move(memoryContext),
        std::move(memoryLoad),
        std::move(characterContext),
        sessionStore,
        in->onPersisted,
    };
    auto controller = std::make_shared<AgentChatController>(std::move(deps));
    controller->restoreSessions();
    co_return WorkspaceAgentChat { controller, sessionStore };
}

} // namespace

// Shared and const, so that chats and pending futures can keep the inputs after the factory is
// gone.
WorkspaceAgentControllerFactory::WorkspaceAgentControllerFactory(WorkspaceAgentFactoryInputs inputs)
    : m_inputs(std::make_shared<const WorkspaceAgentFactoryInputs>(std::move(inputs)))
{ }

QFuture<WorkspaceAgentChat> WorkspaceAgentControllerFactory::create()
{
    return buildChat(m_inputs);
}

// Makes the choice alone, without a chat. The captured pointer keeps the inputs alive until the
// continuation runs, which throws for unconfigured settings just as buildChat does.
QFuture<AgentModelChoice> WorkspaceAgentControllerFactory::model()
{
    return deliveredTo(m_inputs->session, m_inputs->settings->load())
        .andThen([in = m_inputs](
                     const AgentSettings &settings) { return modelChoiceFor(*in, settings); });
}

// Goes through the catalogue twice: first to offer resolveModelId the provider's models, then to
// find the one it chose. An ID the catalogue lacks gets a descriptor made here, with the ID in
// both name places.
ModelDescriptor agentModelFor(const AgentSettings &settings)
{
    QList<AgentModelOption> options;
    for (const ModelDescriptor &entry : modelCatalogue()) {
        if (entry.providerId() == settings.providerId())
            options.append(AgentModelOption { entry.modelName(), entry.displayName() });
    }
    const QString modelId = settings.resolveModelId(options);
    for (const ModelDescriptor &entry : modelCatalogue()) {
        if (entry.providerId() == settings.providerId() && entry.modelName() == modelId)
            return entry;
    }
    using C = ModelCapability;
    // The base set given to an unlisted model of whichever provider; DeepSeek adds parallel tool
    // calls and reasoning.
    QSet<ModelCapability> capabilities { C::textInput, C::textOutput, C::streaming,
        C::toolCalling };
    const bool deepSeek = settings.providerId() == kDeepSeekProviderId;
    if (deepSeek)
        capabilities.unite({ C::parallelToolCalling, C::reasoning });
    const bool gigaChat = settings.providerId() == kGigaChatProviderId;
    return ModelDescriptor(settings.providerId(), modelId, modelId, capabilities,
        gigaChat ? kGigaChatContextWindow : kDeepSeekContextWindow);
}

// Gives one entry per outline chapter, in outline order, read one after another. Both references
// are used after a co_await, so session and repository must live until the future is done.
QFuture<QList<BookContextChapter>> loadAgentChapters(
    BookSession &session, ProjectRepository &repository)
{
    // A copy, so that an outline changed during a co_await doesn't disturb the loop.
    const QList<ChapterRef> outline = session.outline().chapters();
    const ProjectSession project = session.project();
    // The agent reads the whole book before each run and for each reading tool. Each stored
    // chapter is read and decoded on a worker, and only its blocks' texts are joined here: a book
    // of 200 chapters read on the window's thread held the window for a quarter of a second each
    // time.
    QList<BookContextChapter> chapters;
    chapters.reserve(outline.size());
    for (const ChapterRef &ref : outline) {
        // Asked again for each chapter, because the author may open another one while a stored
        // chapter is being read.
        const MorvaneEditorController *controller = session.documentController();
        if (controller && ref.id() == session.openChapterId()) {
            // The open chapter as the author sees it now, unsaved words included.
            chapters.append(contextChapterOf(controller->document()));
            continue;
        }
        // One chapter that cannot be read does not hide the rest of the book from the agent: it
        // is listed with why, and the agent tells the author.
        if (ref.isUnreadable()) {
            chapters.append(
                BookContextChapter { ref.id(), ref.title(), {}, ref.unreadableReason() });
            continue;
        }
        // The failure is carried out of the handler and sorted after it: one with an unreadable
        // reason becomes an entry with empty text, and the loop goes on to the next chapter.
        std::optional<MorvaneDocument> document;
        std::exception_ptr failure;
        try {
            const QFuture<MorvaneDocument> reading
                = repository.readChapterInBackground(project, ref.id());
            document = co_await awaitOn(&session, reading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (document) {
            chapters.append(contextChapterOf(*document));
            continue;
        }
        const std::optional<QString> reason = unreadableReasonOf(failure);
        // A failure without such a reason ends the whole load, so a partial book doesn't pass for
        // a complete one.
        if (!reason)
            std::rethrow_exception(failure);
        chapters.append(BookContextChapter { ref.id(), ref.title(), {}, *reason });
    }
    co_return chapters;
}

// Builds the text the agent gets about the character in focus; an unknown ID gives none. The
// profile, the voice and the lists are left out with their headings when empty.
std::optional<AgentCharacterContext> characterFocusCard(
    const CharactersService &characters, const QString &characterId)
{
    const std::optional<BookCharacter> found = characters.get(characterId);
    if (!found)
        return std::nullopt;
    const BookCharacter &character = *found;

    QStringList facts;
    for (const CharacterFact &fact : character.facts()) {
        // The limit counts confirmed facts only: with two unconfirmed facts followed by six
        // confirmed ones, the first five confirmed are kept.
        if (facts.size() == kCardListLimit)
            break;
        if (fact.certainty() == FactCertainty::confirmed)
            facts.append(QStringLiteral("- ") + fact.statement());
    }
    QStringList arc;
    for (const CharacterArcPointEntry &point : character.arc().mid(0, kCardListLimit)) {
        arc.append(QStringLiteral("- ") + point.chapterId() + QStringLiteral(": ") + point.title()
            + QStringLiteral(" — ") + point.description());
    }
    QStringList mentions;
    const QList<CharacterMention> mentionList
        = characters.mentionIndex().mentionsFor(characterId);
    for (const CharacterMention &mention : mentionList.mid(0, kCardListLimit))
        mentions.append(QStringLiteral("- ") + mention.chapterId() + QStringLiteral(": ")
            + mention.snippet());

    // The card carries the ID and tells the agent to pass it to the character tools, since a name
    // alone doesn't say which card is meant.
    QString card = QStringLiteral("Текущий фокус автора — персонаж ") + character.name()
        + QStringLiteral(" (") + characterRoleLabel(character.role())
        + QStringLiteral("). ID карточки: ") + character.id()
        + QStringLiteral(". Передавай этот ID инструментам персонажей.\n") + character.summary()
        + QLatin1Char('\n');
    const QString profile = profileText(character);
    if (!profile.isEmpty())
        card += profile + QLatin1Char('\n');
    const QString voice = voiceText(character.voice());
    if (!voice.isEmpty())
        card += QStringLiteral("Голос: ") + voice + QLatin1Char('\n');
    if (!facts.isEmpty())
        card += QStringLiteral("Подтверждённые факты:\n") + facts.join(QLatin1Char('\n'))
            + QLatin1Char('\n');
    if (!arc.isEmpty())
        card += QStringLiteral("Арка:\n") + arc.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString relationships = relationshipsText(characters, characterId);
    if (!relationships.isEmpty())
        card += QStringLiteral("Связи:\n") + relationships + QLatin1Char('\n');
    if (!mentions.isEmpty())
        card += QStringLiteral("Последние доступные упоминания:\n") + mentions.join(QLatin1Char('\n'));
    return AgentCharacterContext { card, character.name() };
}

} // namespace morvane
