/*
 * Opens the spell engine in the background and, once it is there, creates the controller that
 * checks the open chapter. The engine and the editor may arrive in either order: attach()
 * remembers the editing controller for start(), and start() attaches whatever was remembered. Taps
 * from the page editor go to the suggestion card along with the current controller, which is null
 * until the engine is open.
 */
#include "features/text_analysis/presentation/text_analysis_host.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/application/text_analysis_controller.h"
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/infrastructure/bundled_russian_dictionary.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"
#include "features/text_analysis/presentation/spelling_suggestion_card.h"

namespace morvane {

TextAnalysisHost::EngineOpener TextAnalysisHost::bundledRussianEngine()
{
    return [] {
        // Both preparing the dictionary files and initializing the engine happen inside the
        // worker, so the future delivers an engine that is ready for use.
        return runWorker(QStringLiteral("morvane-spell-open"), [] {
            const SpellEngineConfig config = BundledRussianDictionary().prepare();
            auto engine = std::make_shared<HunspellSpellEngine>(RussianSuggestionRanker::shared());
            engine->initialize(config);
            return std::shared_ptr<SpellEngine>(std::move(engine));
        });
    };
}

TextAnalysisHost::TextAnalysisHost(ProjectDictionary *projectDictionary, KnownWords *knownWords,
    EngineOpener openEngine, QObject *parent)
    : QObject(parent)
    , m_dictionary(projectDictionary)
    , m_knownWords(knownWords)
{
    // Never at once, even for an engine that is already open: whoever creates the host connects
    // to `ready` first.
    deliveredTo(this, openEngine())
        .andThen([this](QFuture<std::shared_ptr<SpellEngine>> opened) {
            // With this as the context, Qt drops the queued call if the host is destroyed before
            // it runs.
            QMetaObject::invokeMethod(
                this,
                [this, opened] {
                    // result() rethrows a failed opening, and start() throws for a null engine, so
                    // both end here with the host marked as failed and no controller.
                    try {
                        start(opened.result());
                    } catch (const std::exception &error) {
                        m_failed = true;
                        qCWarning(lcSpell) << "spell checking is off:" << error.what();
                    }
                },
                Qt::QueuedConnection);
        });
}

TextAnalysisHost::~TextAnalysisHost() = default;

void TextAnalysisHost::start(const std::shared_ptr<SpellEngine> &engine)
{
    if (!engine)
        throw std::runtime_error("no engine");
    m_controller = std::make_unique<TextAnalysisController>(
        engine, m_dictionary.data(), m_knownWords.data());
    // Attached before the signal goes out, so a receiver of ready finds the controller working.
    // The editing controller may still be null if attach() has not been called yet.
    m_controller->attach(m_editingController);
    emit ready(m_controller.get());
}

void TextAnalysisHost::attach(
    VirtualizedDocumentEditor *pageEditor, MorvaneEditorController *editingController)
{
    // Connects only when the page editor changes. Called again with the same editor for another
    // chapter, a second connection would make one tap open two cards.
    if (m_pageEditor != pageEditor) {
        if (m_pageEditor)
            disconnect(m_pageEditor, nullptr, this, nullptr);
        m_pageEditor = pageEditor;
        if (m_pageEditor) {
            connect(m_pageEditor, &VirtualizedDocumentEditor::spellingTapped, this,
                &TextAnalysisHost::onSpellingTapped);
        }
    }
    // Kept even when a controller exists, because start() reads it if the engine opens after this
    // call.
    m_editingController = editingController;
    if (m_controller)
        m_controller->attach(editingController);
}

void TextAnalysisHost::onSpellingTapped(
    const QString &blockId, int offset, const QPoint &globalPosition)
{
    openSpellingCardAt(m_pageEditor, m_controller.get(), blockId, offset, globalPosition);
}

} // namespace morvane
