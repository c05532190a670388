// Spell checking for the page editor of the open chapter. The host opens the spell engine over the
// installed Russian dictionary off the UI thread, then creates the one TextAnalysisController for
// its life and attaches it to the editing controller it was given; taps on a spelling highlight
// open the suggestion card. When the engine cannot be opened, the editor simply runs without
// spell checking (the reason goes to the log only).
//
// The manuscript editor creates the host with the book's dictionary and known words and calls
// attach() with its page editor and editing controller, again whenever it shows another chapter.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace morvane {

class KnownWords;
class MorvaneEditorController;
class ProjectDictionary;
class SpellEngine;
class TextAnalysisController;
class VirtualizedDocumentEditor;

class TextAnalysisHost : public QObject
{
    Q_OBJECT

public:
    // Gives an initialized engine; runs its work off the UI thread.
    using EngineOpener = std::function<QFuture<std::shared_ptr<SpellEngine>>()>;
    // Installs the shipped dictionary into the application data folder and opens Hunspell on it.
    static EngineOpener bundledRussianEngine();

    // Neither `projectDictionary` nor `knownWords` is owned; either may be null. Changing them
    // later means a new host.
    TextAnalysisHost(ProjectDictionary *projectDictionary, KnownWords *knownWords,
        EngineOpener openEngine = bundledRussianEngine(), QObject *parent = nullptr);
    ~TextAnalysisHost() override;

    // Either may be null (nothing to check, taps go nowhere).
    void attach(VirtualizedDocumentEditor *pageEditor, MorvaneEditorController *editingController);

    // None while the engine is being opened, and for good when that failed.
    TextAnalysisController *controller() const { return m_controller.get(); }
    bool hasFailed() const { return m_failed; }

signals:
    // Spell checking is on: the controller exists and is attached.
    void ready(TextAnalysisController *controller);

private:
    void start(const std::shared_ptr<SpellEngine> &engine);
    void onSpellingTapped(const QString &blockId, int offset, const QPoint &globalPosition);

    QPointer<ProjectDictionary> m_dictionary;
    QPointer<KnownWords> m_knownWords;
    QPointer<VirtualizedDocumentEditor> m_pageEditor;
    QPointer<MorvaneEditorController> m_editingController;
    std::unique_ptr<TextAnalysisController> m_controller;
    bool m_failed = false;
};

} // namespace morvane
