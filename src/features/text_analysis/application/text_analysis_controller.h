// Spell checking of the open chapter as the author types. Attached to the chapter's editing
// controller, it checks every block whose text changed once the author has paused for the
// interval (each changed block, not only the last), re-checks the whole chapter an interval after
// the known words changed, keeps the findings per block and publishes them as the editor's
// transient highlights of kind "spelling", next to every highlight of another kind.
//
// Typing never waits for the spelling library: the checks and the suggestion lookups run one at a
// time on the engine's worker (SpellEngineQueue), one block per job, and a result is published
// only when it still belongs to the block's current text in the same attachment. While a block
// waits for its check its findings move with the edits, so no underline sits on the wrong word.
#pragma once

#include "features/editor/application/morvane_editor_controller.h"
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/domain/known_words.h"
#include "features/text_analysis/domain/text_diagnostic.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

namespace morvane {

class SpellEngine;
class SpellEngineQueue;

class TextAnalysisController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 320;
    static inline const QString kHighlightKind = QStringLiteral("spelling");

    // `engine` is open; the controller disposes it. `projectDictionary` (the target of
    // addToDictionary, whose words the engine learns) and `knownWords` (the words never flagged;
    // the dictionary when none is given) may be null; neither is owned.
    TextAnalysisController(std::shared_ptr<SpellEngine> engine,
        ProjectDictionary *projectDictionary, KnownWords *knownWords, QObject *parent = nullptr);
    ~TextAnalysisController() override;

    // The pause before a changed block and after changed known words are checked.
    void setInterval(int milliseconds);

    // Forgets everything of the previous chapter (its spelling highlights are taken back) and
    // checks the new one block by block.
    void attach(MorvaneEditorController *editor);
    MorvaneEditorController *editor() const { return m_editor; }
    bool hasProjectDictionary() const { return m_dictionary != nullptr; }

    // Queue checks: every block of the chapter, or one block ahead of the others.
    void analyzeDocument();
    void analyzeBlockNow(const QString &blockId);
    // A check is running or queued.
    bool isChecking() const { return m_checking || !m_due.isEmpty(); }
    // No check waiting, running or due after the interval, and the engine idle.
    bool isSettled() const;

    QList<TextDiagnostic> diagnosticsForBlock(const QString &blockId) const;
    std::optional<TextDiagnostic> diagnosticAt(const QString &blockId, int offset) const;
    // Whether the finding still stands as published: same word, same place, not skipped.
    bool isPublished(const TextDiagnostic &diagnostic) const;

    // The card's actions, for a finding the controller published. Suggestions are looked up on
    // the engine's worker; the list is empty when the finding's word is gone.
    QFuture<QStringList> suggestionsFor(const TextDiagnostic &diagnostic);
    void ignore(const TextDiagnostic &diagnostic);
    // False, and nothing changed, when the finding is no longer where it was published.
    bool replace(const TextDiagnostic &diagnostic, const QString &replacement);
    // Skips the occurrence at once; the dictionary's answer (false without a dictionary or for a
    // stale finding, which is then not skipped).
    QFuture<bool> addToDictionary(const TextDiagnostic &diagnostic);

    void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    // The published findings changed.
    void changed();

private:
    void detach();
    void onBlockChanged(const QString &blockId);
    void onBlocksTakenOut(const QStringList &blockIds);
    void onBlocksPutIn(const QStringList &blockIds);
    // Moves the block's findings with its new text; true when they changed.
    bool followEdit(const QString &blockId);
    void markChanged(const QString &blockId);
    void checkChangedBlocks();
    void enqueue(const QString &blockId, bool first);
    void checkNext();
    void deliver(int generation, const QString &blockId, const QString &text,
        const QList<TextDiagnostic> &found);
    void store(const QString &blockId, const QList<TextDiagnostic> &diagnostics);
    // Hands the block's findings to the editor: the one block, never the whole chapter.
    void publish(const QString &blockId);
    void removeSpellingHighlights();
    void syncDictionaryWords();
    std::optional<QString> textFor(const TextDiagnostic &diagnostic) const;

    std::unique_ptr<SpellEngineQueue> m_queue;
    QPointer<ProjectDictionary> m_dictionary;
    QPointer<KnownWords> m_knownWords;
    QPointer<MorvaneEditorController> m_editor;
    QTimer m_blockTimer;
    QTimer m_knownWordsTimer;

    // Findings per block, and the blocks that have any in the order they were stored.
    QHash<QString, QList<TextDiagnostic>> m_diagnostics;
    QStringList m_order;
    // The text each block's findings belong to (for every checked block, with findings or not).
    QHash<QString, QString> m_checkedTexts;
    // Changed blocks waiting for the interval to pass.
    QSet<QString> m_changed;
    // Blocks due for a check, in order; at most one check runs at a time.
    QStringList m_due;
    QSet<QString> m_dueSet;
    bool m_checking = false;
    QSet<QString> m_ignoredIds;
    QSet<QString> m_engineWords;
    bool m_syncing = false;
    bool m_syncAgain = false;
    int m_generation = 0;
    bool m_disposed = false;
};

} // namespace morvane
