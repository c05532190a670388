/*
 * Keeps the spelling findings of one chapter in step with its text and shows them as highlights in
 * the attached editor. Editor signals first shift the stored findings and mark the block; after a
 * pause marked blocks go to the front of the due list, and checkNext() posts them to the engine
 * queue one at a time. deliver() stores and publishes what was found if the text is still the
 * same, then asks for the next block. Suggestions and dictionary changes use the same queue, so
 * they take turns with the checks.
 */
#include "features/text_analysis/application/text_analysis_controller.h"

#include "features/editor/application/morvane_editor_controller.h"
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/application/spell_engine_queue.h"
#include "features/text_analysis/application/text_analysis_coordinator.h"
#include "features/text_analysis/domain/diagnostics_after_edit.h"

#include <QPromise>

namespace morvane {
namespace {

// Gives a future that is already finished, for answers that need no job on the worker.
template<typename T> QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

} // namespace

// Without separate known words the project dictionary takes their place. One change of it then
// does two things: it starts the timer for a new walk of the chapter and brings the engine's copy
// up to date.
TextAnalysisController::TextAnalysisController(std::shared_ptr<SpellEngine> engine,
    ProjectDictionary *projectDictionary, KnownWords *knownWords, QObject *parent)
    : QObject(parent)
    , m_queue(std::make_unique<SpellEngineQueue>(std::move(engine)))
    , m_dictionary(projectDictionary)
    , m_knownWords(knownWords ? knownWords : projectDictionary)
{
    for (QTimer *timer : { &m_blockTimer, &m_knownWordsTimer }) {
        timer->setSingleShot(true);
        timer->setInterval(kIntervalMs);
    }
    connect(&m_blockTimer, &QTimer::timeout, this, &TextAnalysisController::checkChangedBlocks);
    connect(&m_knownWordsTimer, &QTimer::timeout, this, &TextAnalysisController::analyzeDocument);
    if (m_knownWords) {
        // Starting a running timer restarts it, so a burst of word changes leads to one walk of
        // the chapter.
        connect(m_knownWords, &KnownWords::changed, this,
            [this] { m_knownWordsTimer.start(); });
    }
    if (m_dictionary) {
        connect(m_dictionary, &KnownWords::changed, this,
            &TextAnalysisController::syncDictionaryWords);
    }
    // Covers words the dictionary already held before the signal was connected.
    syncDictionaryWords();
}

TextAnalysisController::~TextAnalysisController()
{
    dispose();
}

void TextAnalysisController::setInterval(int milliseconds)
{
    m_blockTimer.setInterval(milliseconds);
    m_knownWordsTimer.setInterval(milliseconds);
}

// ---- Attaching --------------------------------------------------------------------------------

void TextAnalysisController::attach(MorvaneEditorController *editor)
{
    if (m_disposed || editor == m_editor)
        return;
    m_blockTimer.stop();
    // Has to run while m_editor still names the old editor, whose highlights and connections it
    // removes.
    detach();
    m_editor = editor;
    m_diagnostics.clear();
    m_order.clear();
    m_checkedTexts.clear();
    m_changed.clear();
    m_due.clear();
    m_dueSet.clear();
    m_ignoredIds.clear();
    // A check still running for the previous editor carries the old number, so deliver() discards
    // its findings even if a block id matches.
    ++m_generation;
    if (!m_editor)
        return;
    connect(m_editor, &MorvaneEditorController::lastChangedBlockIdChanged, this,
        &TextAnalysisController::onBlockChanged);
    connect(m_editor, &MorvaneEditorController::blocksTakenOut, this,
        &TextAnalysisController::onBlocksTakenOut);
    connect(m_editor, &MorvaneEditorController::blocksPutIn, this,
        &TextAnalysisController::onBlocksPutIn);
    // If that older check is still running, this only fills the due list; its delivery then calls
    // checkNext() and starts the walk.
    analyzeDocument();
}

void TextAnalysisController::detach()
{
    if (!m_editor)
        return;
    disconnect(m_editor, nullptr, this, nullptr);
    removeSpellingHighlights();
    m_editor = nullptr;
}

// ---- Following the chapter --------------------------------------------------------------------

void TextAnalysisController::onBlockChanged(const QString &blockId)
{
    if (blockId.isEmpty())
        return;
    // The order matters: markChanged() compares the current text with the last checked one, and
    // followEdit() overwrites the latter. The other way round the block would look unchanged and
    // never be checked.
    markChanged(blockId);
    if (followEdit(blockId))
        publish(blockId);
}

void TextAnalysisController::onBlocksPutIn(const QStringList &blockIds)
{
    for (const QString &blockId : blockIds) {
        markChanged(blockId);
        if (followEdit(blockId))
            publish(blockId);
    }
}

void TextAnalysisController::markChanged(const QString &blockId)
{
    const qsizetype index = m_editor->indexOfBlock(blockId);
    if (index < 0)
        return;
    // A block put back unchanged (a page moved, a mark set) keeps its findings.
    const auto checked = m_checkedTexts.constFind(blockId);
    if (checked != m_checkedTexts.cend() && *checked == m_editor->blockAt(index).text())
        return;
    // Each further change restarts the timer, so the check waits for a pause in typing. The block
    // stays in the set until then and is checked once, however often it changed.
    m_changed.insert(blockId);
    m_blockTimer.start();
}

// Carries the known findings over to the edited text without asking the engine, so highlights
// follow the typing until the real check arrives. Returns true only when the stored findings
// changed and need publishing; a block that was never checked has nothing to carry over.
bool TextAnalysisController::followEdit(const QString &blockId)
{
    const auto checked = m_checkedTexts.find(blockId);
    const qsizetype index = m_editor->indexOfBlock(blockId);
    if (checked == m_checkedTexts.end() || index < 0)
        return false;
    const QString &text = m_editor->blockAt(index).text();
    if (*checked == text)
        return false;
    const QList<TextDiagnostic> before = m_diagnostics.value(blockId);
    const QList<TextDiagnostic> after = diagnosticsAfterEdit(before, *checked, text);
    *checked = text;
    // The remembered text has moved on even when the findings are equal, because the next edit
    // must be compared with this text and not an older one.
    if (after == before)
        return false;
    store(blockId, after);
    return true;
}

// The blocks that left the chapter, as the editor names them: their findings go with them,
// without a look at every block that has findings.
void TextAnalysisController::onBlocksTakenOut(const QStringList &blockIds)
{
    for (const QString &blockId : blockIds) {
        m_checkedTexts.remove(blockId);
        // The block may still stand in the due list; checkNext() skips it there, since the editor
        // no longer finds it.
        m_changed.remove(blockId);
        if (m_diagnostics.remove(blockId)) {
            m_order.removeOne(blockId);
            m_editor->setBlockHighlights(kHighlightKind, blockId, {});
        }
    }
}

// ---- Checking ---------------------------------------------------------------------------------

void TextAnalysisController::checkChangedBlocks()
{
    // Those changed last go first, ahead of a whole-chapter walk.
    QStringList ids(m_changed.cbegin(), m_changed.cend());
    m_changed.clear();
    for (const QString &blockId : std::as_const(ids))
        enqueue(blockId, true);
    checkNext();
}

// Queues blocks even when their text was already checked, because a change in the known words
// alters the findings without altering the text.
void TextAnalysisController::analyzeDocument()
{
    if (m_disposed || !m_editor)
        return;
    for (const MorvaneBlock &block : m_editor->blocks())
        enqueue(block.id(), false);
    checkNext();
}

void TextAnalysisController::analyzeBlockNow(const QString &blockId)
{
    if (m_disposed || !m_editor)
        return;
    // The block is checked without waiting for the timer, which would otherwise queue it a second
    // time. A check already running still ends first.
    m_changed.remove(blockId);
    enqueue(blockId, true);
    checkNext();
}

// Timers count as work to come, and pending() also covers suggestion and dictionary jobs. After
// dispose() there is no queue, hence the null test.
bool TextAnalysisController::isSettled() const
{
    return !m_checking && m_due.isEmpty() && m_changed.isEmpty() && !m_blockTimer.isActive()
        && !m_knownWordsTimer.isActive() && (!m_queue || m_queue->pending() == 0);
}

// Keeps each block at most once in m_due, with m_dueSet holding the same ids. With a, b, c due,
// putting c first gives c, a, b, while adding a at the end changes nothing because it already
// waits.
void TextAnalysisController::enqueue(const QString &blockId, bool first)
{
    if (m_dueSet.contains(blockId)) {
        if (!first)
            return;
        m_due.removeOne(blockId);
    }
    m_dueSet.insert(blockId);
    if (first)
        m_due.prepend(blockId);
    else
        m_due.append(blockId);
}

// Posts at most one check and returns; the loop only passes over blocks that have left the
// chapter. The rest stay in m_due and not in the queue, so a freshly edited block can still go
// ahead of them and its text is read as late as possible.
void TextAnalysisController::checkNext()
{
    if (m_disposed || m_checking || !m_editor || m_editor->isDisposed())
        return;
    while (!m_due.isEmpty()) {
        const QString blockId = m_due.takeFirst();
        m_dueSet.remove(blockId);
        const qsizetype index = m_editor->indexOfBlock(blockId);
        if (index < 0)
            continue;
        const QString text = m_editor->blockAt(index).text();
        const int generation = m_generation;
        m_checking = true;
        // The job works on copies of the id and text and must not touch the controller's members,
        // as it runs on the worker. It captures this only to hand it on to the delivery.
        m_queue->post(
            [this, generation, blockId, text](SpellEngine &engine) {
                const QList<SpellIssue> rejected
                    = TextAnalysisCoordinator::rejectedWords(engine, text);
                // Runs back on this controller's thread, where the known words live.
                return [this, generation, blockId, text, rejected] {
                    deliver(generation, blockId, text,
                        TextAnalysisCoordinator::unknownWords(
                            blockId, rejected, m_knownWords.data()));
                };
            },
            // A failing check publishes nothing for the block; the walk goes on, so that one
            // bad paragraph does not leave the rest of the chapter unchecked.
            [this] {
                m_checking = false;
                checkNext();
            });
        return;
    }
}

void TextAnalysisController::deliver(int generation, const QString &blockId, const QString &text,
    const QList<TextDiagnostic> &found)
{
    // Cleared before anything else, and each path ends in checkNext(); otherwise one discarded
    // result would stop the walk.
    m_checking = false;
    // An index of -1 stands for all the reasons to discard the result: no editor, another editor
    // since, disposed, or the block gone.
    const qsizetype index = m_editor && generation == m_generation && !m_disposed
        ? m_editor->indexOfBlock(blockId)
        : -1;
    // A block that changed meanwhile is waiting for its own check.
    if (index >= 0 && m_editor->blockAt(index).text() == text) {
        QList<TextDiagnostic> shown;
        for (const TextDiagnostic &diagnostic : found) {
            if (!m_ignoredIds.contains(diagnostic.id()))
                shown.append(diagnostic);
        }
        // Remembered even when nothing was found, since markChanged() and followEdit() need to
        // know which text the findings belong to.
        m_checkedTexts.insert(blockId, text);
        if (shown != m_diagnostics.value(blockId)) {
            store(blockId, shown);
            publish(blockId);
        }
    }
    checkNext();
}

// Keeps m_diagnostics and m_order together: a block is in both or in neither, and an empty list is
// never stored. A block joins m_order when it first gets findings, so that order is not the
// chapter's.
void TextAnalysisController::store(const QString &blockId, const QList<TextDiagnostic> &diagnostics)
{
    if (diagnostics.isEmpty()) {
        if (m_diagnostics.remove(blockId))
            m_order.removeOne(blockId);
        return;
    }
    if (!m_diagnostics.contains(blockId))
        m_order.append(blockId);
    m_diagnostics.insert(blockId, diagnostics);
}

// ---- Highlights -------------------------------------------------------------------------------

void TextAnalysisController::publish(const QString &blockId)
{
    if (m_editor && !m_editor->isDisposed()) {
        QList<DocumentTextHighlight> highlights;
        for (const TextDiagnostic &diagnostic : m_diagnostics.value(blockId)) {
            highlights.append(DocumentTextHighlight(diagnostic.id(), blockId,
                int(diagnostic.range().start()), int(diagnostic.range().end()), kHighlightKind));
        }
        // Replaces the block's spelling highlights as a whole, so an empty list clears them.
        m_editor->setBlockHighlights(kHighlightKind, blockId, highlights);
    }
    emit changed();
}

void TextAnalysisController::removeSpellingHighlights()
{
    if (m_editor && !m_editor->isDisposed())
        m_editor->setKindHighlights(kHighlightKind, {});
}

// ---- Findings and the card's actions ----------------------------------------------------------

QList<TextDiagnostic> TextAnalysisController::diagnosticsForBlock(const QString &blockId) const
{
    return m_diagnostics.value(blockId);
}

std::optional<TextDiagnostic> TextAnalysisController::diagnosticAt(
    const QString &blockId, int offset) const
{
    // Where ranges overlap, the first finding in the stored order wins.
    for (const TextDiagnostic &diagnostic : m_diagnostics.value(blockId)) {
        if (diagnostic.range().contains(offset))
            return diagnostic;
    }
    return std::nullopt;
}

// Compares whole findings, so one that a caller kept from before an edit or a new check no longer
// matches once it has changed.
bool TextAnalysisController::isPublished(const TextDiagnostic &diagnostic) const
{
    return m_diagnostics.value(diagnostic.blockId()).contains(diagnostic);
}

std::optional<QString> TextAnalysisController::textFor(const TextDiagnostic &diagnostic) const
{
    if (!m_editor)
        return std::nullopt;
    const qsizetype index = m_editor->indexOfBlock(diagnostic.blockId());
    if (index < 0)
        return std::nullopt;
    const QString &text = m_editor->blockAt(index).text();
    const TextOffsetRange range = diagnostic.range();
    // The finding may be older than the text. In a text of 7 characters a range from 4 to 9 gives
    // no word instead of a shortened one.
    if (range.start() < 0 || range.end() > text.size() || range.start() > range.end())
        return std::nullopt;
    return text.mid(range.start(), range.length());
}

// Suggestions that the finding already carries are returned at once. Otherwise the engine is
// asked, and a failed job gives an empty list, not an error.
QFuture<QStringList> TextAnalysisController::suggestionsFor(const TextDiagnostic &diagnostic)
{
    if (!diagnostic.suggestions().isEmpty()) {
        QStringList replacements;
        for (const TextSuggestion &suggestion : diagnostic.suggestions())
            replacements.append(suggestion.replacement());
        return readyFuture(replacements);
    }
    const std::optional<QString> word = textFor(diagnostic);
    if (m_disposed || !word)
        return readyFuture(QStringList());
    // Shared because both callbacks need the promise and std::function takes only copyable
    // callables, which a QPromise is not.
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    // Since checkNext() keeps no more than one check posted, this request does not have to wait
    // for a whole chapter.
    m_queue->post(
        [promise, word = *word](SpellEngine &engine) {
            const QStringList suggestions = engine.suggest(word);
            return [promise, suggestions] {
                promise->addResult(suggestions);
                promise->finish();
            };
        },
        [promise] {
            promise->addResult(QStringList());
            promise->finish();
        });
    return promise->future();
}

void TextAnalysisController::ignore(const TextDiagnostic &diagnostic)
{
    // The id is kept apart from the findings so that deliver() can leave it out of later checks.
    // Attaching another editor clears these ids.
    m_ignoredIds.insert(diagnostic.id());
    const auto stored = m_diagnostics.constFind(diagnostic.blockId());
    if (stored == m_diagnostics.cend())
        return;
    // Collected in a separate list, because stored points into the map that store() is about to
    // change.
    QList<TextDiagnostic> kept;
    for (const TextDiagnostic &other : *stored) {
        if (other.id() != diagnostic.id())
            kept.append(other);
    }
    store(diagnostic.blockId(), kept);
    publish(diagnostic.blockId());
}

bool TextAnalysisController::replace(const TextDiagnostic &diagnostic, const QString &replacement)
{
    // An outdated finding is refused, as its offsets could point at other text.
    if (!m_editor || diagnostic.blockId().isEmpty() || !isPublished(diagnostic))
        return false;
    const TextOffsetRange range = diagnostic.range();
    if (!m_editor->replaceTextRange(
            diagnostic.blockId(), int(range.start()), int(range.end()), replacement))
        return false;
    // Drops all the findings of the block, not just the replaced one, because offsets after the
    // replacement may have shifted.
    store(diagnostic.blockId(), {});
    publish(diagnostic.blockId());
    return true;
}

QFuture<bool> TextAnalysisController::addToDictionary(const TextDiagnostic &diagnostic)
{
    const std::optional<QString> word = textFor(diagnostic);
    if (!m_dictionary || !word || !isPublished(diagnostic))
        return readyFuture(false);
    // Hides the finding at once, while the returned future waits for the word to be written. If
    // the write fails, the finding stays ignored.
    ignore(diagnostic);
    return m_dictionary->add(*word);
}

// ---- The engine's copy of the project dictionary ----------------------------------------------

void TextAnalysisController::syncDictionaryWords()
{
    // Sends the engine only the difference between the dictionary and m_engineWords, the words it
    // is known to hold. If it holds a and b and the dictionary has b and c, it learns c and
    // forgets a.
    if (m_disposed || !m_dictionary)
        return;
    // A job under way was built from an older list. The flag makes finished() compare again
    // afterwards, and several changes in between cost one more run.
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    const QStringList words = m_dictionary->words();
    const QSet<QString> wanted(words.cbegin(), words.cend());
    const QSet<QString> toLearn = wanted - m_engineWords;
    const QSet<QString> toForget = m_engineWords - wanted;
    if (toLearn.isEmpty() && toForget.isEmpty())
        return;
    m_syncing = true;
    // Runs after success and failure alike. A failed job leaves m_engineWords as it was, so the
    // same words are part of the difference next time.
    const auto finished = [this] {
        m_syncing = false;
        if (std::exchange(m_syncAgain, false))
            syncDictionaryWords();
    };
    m_queue->post(
        [this, toLearn, toForget, finished](SpellEngine &engine) {
            // Only words the engine accepted are recorded; a refused one is tried again at the
            // next sync.
            QSet<QString> learnt;
            for (const QString &word : toLearn) {
                if (engine.addToProjectDictionary(word))
                    learnt.insert(word);
            }
            for (const QString &word : toForget)
                engine.removeWord(word);
            return [this, learnt, toForget, finished] {
                m_engineWords.unite(learnt);
                m_engineWords.subtract(toForget);
                finished();
            };
        },
        finished);
}

// Ends the controller for good and may be called more than once, the destructor included.
// Deliveries capture this and run only while the queue lives, so the queue is dropped here.
// Afterwards m_queue is null, which is why methods that post test m_disposed first.
void TextAnalysisController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_blockTimer.stop();
    m_knownWordsTimer.stop();
    if (m_knownWords)
        disconnect(m_knownWords, nullptr, this, nullptr);
    if (m_dictionary)
        disconnect(m_dictionary, nullptr, this, nullptr);
    detach();
    // Waiting jobs go; the running one keeps the engine until it ends, and the last holder
    // disposes it.
    m_queue.reset();
}

} // namespace morvane
