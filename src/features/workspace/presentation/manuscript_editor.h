// The centre of the workspace: the open chapter on the workspace's tone and dots, written in the
// page editor over the editing controller (or, with no controller, in the rich-text session's
// view), with the formatting toolbar floating above the text while a range is selected and the
// save shortcut bound to the screen's save.
#pragma once

#include "features/editor/presentation/virtualized_document_editor.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace morvane {

class FormattingToolbar;
class ManuscriptViewport;
class ProjectAutosave;
class RichEditorDocumentView;
class RichEditorSession;
struct PaginatedManuscriptInputs;
class WorkspaceDotPattern;

struct ManuscriptEditorInputs
{
    // The chapter's editing engines: the page editor when there is a controller, the rich-text
    // session's view otherwise.
    QPointer<RichEditorSession> session;
    QPointer<MorvaneEditorController> controller;
    // Binds Ctrl+S while it exists.
    QPointer<ProjectAutosave> autosave;
    // Page geometry (adapted for the canvas by the page editor), appearance, the first book
    // page, proposals and the chapters around the open one.
    VirtualizedDocumentEditorSettings editor;
    // What Ctrl+S in the text does: the screen's save, which tells a failure; the autosave's own
    // save when none is given.
    std::function<void()> save = {};
    // While it holds (another works in the text), what asks for the keyboard in the text (a
    // chapter or a page gone to, a correction shown) leaves it where it is; a click into the
    // text still takes it there.
    std::function<bool()> keyboardHeld = {};
};

class ManuscriptEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kToolbarBottomGap = 22;
    static constexpr int kToolbarWindowMargin = 32;
    static constexpr int kFadeMs = 160;
    static constexpr int kRichFadeOutMs = 110;

    explicit ManuscriptEditor(ManuscriptEditorInputs inputs, QWidget *parent = nullptr);
    ~ManuscriptEditor() override;

    // The screen hands new inputs whenever its state changes; the front end is kept when the
    // engine kind stays the same (a new controller is attached to the same page editor).
    void setInputs(ManuscriptEditorInputs inputs);
    const ManuscriptEditorInputs &inputs() const { return m_inputs; }

    static QColor workspaceColour(WorkspaceTone tone);

    // The page editor while there is a controller, else nullptr. Notes, corrections, character
    // mentions, change bars, chapter activation and spelling taps are its own signals; spelling
    // analysis attaches to it and to the controller.
    VirtualizedDocumentEditor *pageEditor() const { return m_pageEditor; }
    // The paper canvas of the rich-text session while there is no controller, else nullptr.
    ManuscriptViewport *canvas() const { return m_canvas; }
    // The rich-text session's view on that canvas, else nullptr.
    RichEditorDocumentView *richTextView() const;
    // The toolbar while it is shown or fading out, else nullptr.
    FormattingToolbar *toolbar() const { return m_toolbar; }
    // Whether the toolbar is (or is becoming) shown.
    bool toolbarWanted() const { return m_toolbarWanted; }

    // The page-scroll request: the front end scrolls to the 1-based page of the open chapter.
    void scrollToPage(int page);

signals:
    void pagesChanged(int pageCount);
    void pageStructureChanged(const QList<QStringList> &pages);
    void visiblePageChanged(int page);
    // After the first frame drawn with the chapter laid out with these inputs.
    void initialLayoutReady();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFrontEnd();
    // The tone and the dots of `region` (this widget's coordinates), for the page editor, which
    // draws them under its sheets itself; the painter is clipped to the region.
    void paintCanvas(QPainter &painter, const QRegion &region);
    PaginatedManuscriptInputs canvasInputs() const;
    void connectEngine();
    bool selectionShown() const;
    void updateToolbar();
    void placeToolbar();
    void reportLayoutOnceDrawn();
    bool isSaveKey(const QKeyEvent &event) const;

    ManuscriptEditorInputs m_inputs;
    WorkspaceDotPattern *m_dots;
    QWidget *m_stack;
    VirtualizedDocumentEditor *m_pageEditor = nullptr;
    ManuscriptViewport *m_canvas = nullptr;
    QWidget *m_toolbarSlot;
    QGraphicsOpacityEffect *m_toolbarOpacity;
    QVariantAnimation *m_toolbarFade;
    FormattingToolbar *m_toolbar = nullptr;
    bool m_toolbarWanted = false;
    QList<QMetaObject::Connection> m_engineConnections;
};

} // namespace morvane
