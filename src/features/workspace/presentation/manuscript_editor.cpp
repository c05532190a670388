/*
 * Hosts one of two text front ends over a toned, dotted background and floats a formatting toolbar
 * above it while a range is selected. The constructor and setInputs both end in buildFrontEnd,
 * which keeps, creates or replaces the front end and then has connectEngine listen to the current
 * engine. Engine signals lead to updateToolbar, which creates the toolbar on demand and starts a
 * fade; the end of a fade-out deletes it. m_toolbarWanted holds the state being faded towards, so
 * it has to be set before a fade starts.
 */
#include "features/workspace/presentation/manuscript_editor.h"

#include "core/ui/frame_drawn.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_toast.h"
#include "core/ui/workspace_dot_pattern.h"
#include "features/project/application/project_autosave.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/presentation/formatting_toolbar.h"
#include "features/workspace/presentation/manuscript_viewport.h"
#include "features/workspace/presentation/rich_editor_document_view.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QTextEdit>
#include <QVariantAnimation>

namespace morvane {
namespace {

// Room around the toolbar for its shadows (blur 26, 10 px down).
constexpr QMargins kShadowRoom(26, 16, 26, 36);

// Holds the toolbar and paints its shadows, so that one fade covers both.
class ToolbarSlot : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The slot outlives the toolbar, which is created and deleted as selections come and go,
        // so it is looked up at each paint. A parent paints before its children, which puts the
        // shadows beneath the toolbar.
        auto *toolbar = findChild<FormattingToolbar *>(QString(), Qt::FindDirectChildrenOnly);
        if (!toolbar)
            return;
        QPainter painter(this);
        paintMorvaneShadows(painter, QRectF(toolbar->geometry()), FormattingToolbar::kRadius,
            floatingCardShadows());
    }
};

} // namespace

// The dots read their tone from m_inputs and not from the parameter, which has been moved from by
// then; this relies on m_inputs being declared first. The children are created from back to front:
// dots, front end stack, toolbar slot.
ManuscriptEditor::ManuscriptEditor(ManuscriptEditorInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_dots(new WorkspaceDotPattern(m_inputs.editor.appearance.workspaceTone(), this))
    , m_stack(new QWidget(this))
    , m_toolbarSlot(new ToolbarSlot(this))
    , m_toolbarOpacity(new QGraphicsOpacityEffect(m_toolbarSlot))
    , m_toolbarFade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("editor-workspace-canvas"));
    m_dots->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_toolbarSlot->setObjectName(QStringLiteral("selection-formatting-toolbar-slot"));
    m_toolbarOpacity->setOpacity(0.0);
    m_toolbarSlot->setGraphicsEffect(m_toolbarOpacity);
    m_toolbarSlot->hide();
    keepMorvaneToastsClearOf(*m_toolbarSlot);
    m_toolbarFade->setEasingCurve(QEasingCurve::Linear);
    connect(m_toolbarFade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_toolbarOpacity->setOpacity(value.toDouble()); });
    // Runs at the end of fades in both directions. After a fade-in the toolbar is still wanted and
    // stays; after a fade-out the slot is hidden and the toolbar deleted, so the next range gets a
    // new one.
    connect(m_toolbarFade, &QVariantAnimation::finished, this, [this] {
        if (m_toolbarWanted || !m_toolbar)
            return;
        m_toolbarSlot->hide();
        delete std::exchange(m_toolbar, nullptr);
    });
    buildFrontEnd();
}

ManuscriptEditor::~ManuscriptEditor()
{
    // The front end would otherwise go with the children, once this editor is no longer whole:
    // its teardown still edits the chapter's document (the styler takes its formats back), the
    // session reports that, and the toolbar would be updated on a half-destroyed editor.
    for (const QMetaObject::Connection &connection : std::as_const(m_engineConnections))
        disconnect(connection);
    delete std::exchange(m_canvas, nullptr);
    delete std::exchange(m_pageEditor, nullptr);
}

QColor ManuscriptEditor::workspaceColour(WorkspaceTone tone)
{
    switch (tone) {
    case WorkspaceTone::warm:
        return { 0xEF, 0xE9, 0xE0 };
    case WorkspaceTone::dark:
        return { 0x34, 0x32, 0x38 };
    // The neutral tone shares the final return, which also gives a colour for a value outside the
    // enumeration.
    case WorkspaceTone::neutral:
        break;
    }
    return { 0xF3, 0xF2, 0xF0 };
}

void ManuscriptEditor::setInputs(ManuscriptEditorInputs inputs)
{
    // The old tone has to be read before the inputs are replaced, or the comparison below would
    // never find a difference.
    const WorkspaceTone oldTone = m_inputs.editor.appearance.workspaceTone();
    m_inputs = std::move(inputs);
    m_dots->setTone(m_inputs.editor.appearance.workspaceTone());
    update();
    // The page editor draws the canvas under itself: nothing above reaches it.
    if (m_pageEditor && oldTone != m_inputs.editor.appearance.workspaceTone())
        m_pageEditor->viewport()->update();
    buildFrontEnd();
}

PaginatedManuscriptInputs ManuscriptEditor::canvasInputs() const
{
    PaginatedManuscriptInputs inputs;
    inputs.geometry = m_inputs.editor.geometry;
    inputs.appearance = m_inputs.editor.appearance;
    inputs.firstPageNumber = m_inputs.editor.firstPageNumber;
    inputs.edits = m_inputs.editor.edits;
    inputs.chapterId = m_inputs.editor.documentId;
    return inputs;
}

RichEditorDocumentView *ManuscriptEditor::richTextView() const
{
    return m_canvas ? m_canvas->manuscript()->documentView() : nullptr;
}

// Brings the front end in line with m_inputs and can be called repeatedly. A controller takes
// precedence over a session, and the front end of the other kind is deleted first, so at most one
// exists. With neither engine, both pointers end up null.
void ManuscriptEditor::buildFrontEnd()
{
    if (m_inputs.controller) {
        delete std::exchange(m_canvas, nullptr);
        m_stack->setObjectName(QString());
        if (m_pageEditor) {
            // The existing page editor is handed the new controller and settings and is not
            // rebuilt, so the connections made on its creation stay in place.
            m_pageEditor->setInputs(m_inputs.controller, m_inputs.editor);
        } else {
            // The chapter is laid out in a turn of its own, after the screen's first frame; the
            // layout is reported ready after it.
            m_pageEditor = new VirtualizedDocumentEditor(m_inputs.controller, m_inputs.editor,
                m_stack, VirtualizedDocumentEditor::FirstPlan::afterFirstFrame);
            m_pageEditor->setBackdrop([this](QPainter &painter, const QRegion &region) {
                const QPoint at = m_pageEditor->viewport()->mapTo(this, QPoint());
                painter.translate(at);
                paintCanvas(painter, region.translated(at));
            });
            m_pageEditor->installEventFilter(this);
            connect(m_pageEditor, &VirtualizedDocumentEditor::pagesChanged, this,
                &ManuscriptEditor::pagesChanged);
            connect(m_pageEditor, &VirtualizedDocumentEditor::pageStructureChanged, this,
                &ManuscriptEditor::pageStructureChanged);
            connect(m_pageEditor, &VirtualizedDocumentEditor::visiblePageChanged, this,
                &ManuscriptEditor::visiblePageChanged);
            // The stack may already have its final size, in which case no resize event would
            // follow to place the new child. A child added to a visible parent also stays hidden
            // until it is shown explicitly.
            m_pageEditor->setGeometry(m_stack->rect());
            m_pageEditor->show();
            connectEngine();
            // The chapter is laid out once the page editor has planned its pages, after the
            // screen's first frame, and reported once a frame has drawn them.
            connect(m_pageEditor, &VirtualizedDocumentEditor::pageStructureChanged, this,
                &ManuscriptEditor::reportLayoutOnceDrawn, Qt::SingleShotConnection);
            return;
        }
        // A page editor that was kept does not get the single-shot connection made above, so
        // readiness is reported from here, after the next drawn frame, on each such call.
        connectEngine();
        reportLayoutOnceDrawn();
        return;
    }
    delete std::exchange(m_pageEditor, nullptr);
    m_stack->setObjectName(QStringLiteral("editor-workspace-stack"));
    RichEditorSession *session = m_inputs.session;
    // A canvas is tied to the session it was built with. Another session, or none, means deleting
    // it; the same session only gets fresh inputs further down.
    if (m_canvas && (!session || m_canvas->manuscript()->session() != session))
        delete std::exchange(m_canvas, nullptr);
    if (session && !m_canvas) {
        m_canvas = new ManuscriptViewport(*session, canvasInputs(), m_stack);
        PaginatedManuscript *manuscript = m_canvas->manuscript();
        manuscript->documentView()->installEventFilter(this);
        connect(m_canvas, &ManuscriptViewport::pagesChanged, this, &ManuscriptEditor::pagesChanged);
        connect(m_canvas, &ManuscriptViewport::visiblePageChanged, this,
            &ManuscriptEditor::visiblePageChanged);
        connect(manuscript, &PaginatedManuscript::pageStructureChanged, this,
            &ManuscriptEditor::pageStructureChanged);
        connect(manuscript, &PaginatedManuscript::initialLayoutReady, this,
            &ManuscriptEditor::initialLayoutReady);
        m_canvas->setGeometry(m_stack->rect());
        m_canvas->show();
    } else if (m_canvas) {
        m_canvas->setInputs(canvasInputs());
    }
    connectEngine();
}

// Moves the engine connections over to the current engine. The old ones are dropped first, since
// otherwise a former engine could still drive the toolbar or each call would add a duplicate.
void ManuscriptEditor::connectEngine()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_engineConnections))
        disconnect(connection);
    m_engineConnections.clear();
    // A toolbar made for another engine would run its actions on the wrong chapter.
    DocumentEditorController *engine = m_inputs.controller
        ? static_cast<DocumentEditorController *>(m_inputs.controller.data())
        : m_inputs.session.data();
    // The toolbar remembers its engine in a dynamic property. On a mismatch it goes at once,
    // without a fade, and the wanted flag is reset so that updateToolbar below can build a new one
    // if the new engine already has a range.
    if (m_toolbar && m_toolbar->property("engine").value<QObject *>() != engine) {
        m_toolbarFade->stop();
        m_toolbarWanted = false;
        m_toolbarSlot->hide();
        delete std::exchange(m_toolbar, nullptr);
    }
    if (MorvaneEditorController *controller = m_inputs.controller) {
        m_engineConnections.append(connect(controller, &MorvaneEditorController::selectionChanged,
            this, &ManuscriptEditor::updateToolbar));
        // A request for focus is ignored while keyboardHeld returns true. An empty function counts
        // as not held.
        m_engineConnections.append(
            connect(controller, &MorvaneEditorController::focusRequestsChanged, this, [this] {
                if (m_pageEditor && !(m_inputs.keyboardHeld && m_inputs.keyboardHeld()))
                    m_pageEditor->setFocus(Qt::OtherFocusReason);
            }));
    } else if (RichEditorSession *session = m_inputs.session) {
        // The session's general change signal is used here. It may come without any change of
        // selection, which costs little because updateToolbar returns early when the wanted state
        // is the same.
        m_engineConnections.append(connect(
            session, &DocumentEditorController::changed, this, &ManuscriptEditor::updateToolbar));
    }
    // No signal announces the selection the new engine already has, so the state is read once by
    // hand.
    updateToolbar();
}

bool ManuscriptEditor::selectionShown() const
{
    if (m_inputs.controller) {
        const auto &selection = m_inputs.controller->selection();
        return selection && !selection->isCollapsed();
    }
    // The session always holds a cursor once the view reported one; only a range counts.
    return m_inputs.session && m_inputs.session->hasSelection()
        && m_inputs.session->cursor().hasSelection();
}

void ManuscriptEditor::updateToolbar()
{
    const bool wanted = selectionShown();
    // Changes within an existing range stop here, so extending a selection does not restart the
    // fade.
    if (wanted == m_toolbarWanted)
        return;
    m_toolbarWanted = wanted;
    DocumentEditorController *engine = m_inputs.controller
        ? static_cast<DocumentEditorController *>(m_inputs.controller.data())
        : m_inputs.session.data();
    if (wanted && !m_toolbar) {
        // The engine cannot be null here: selectionShown returns true only when the controller or
        // the session exists. If a range returns during a fade-out, the old toolbar is still there
        // and is used again.
        m_toolbar = new FormattingToolbar(*engine, m_toolbarSlot);
        m_toolbar->setObjectName(QStringLiteral("selection-formatting-toolbar"));
        m_toolbar->setProperty("engine", QVariant::fromValue<QObject *>(engine));
        m_toolbar->show();
        placeToolbar();
    }
    // Starting from the current opacity lets a fade turn round halfway without a jump.
    const double from = m_toolbarOpacity->opacity();
    const double to = wanted ? 1.0 : 0.0;
    // Only the fade-out over a rich-text session uses the shorter time; fading in, and everything
    // with a controller, uses kFadeMs.
    const int fullMs = wanted || m_inputs.controller ? kFadeMs : kRichFadeOutMs;
    m_toolbarFade->stop();
    m_toolbarSlot->show();
    m_toolbarSlot->raise();
    m_toolbarFade->setStartValue(from);
    m_toolbarFade->setEndValue(to);
    // The time shrinks with the distance left. Fading out from 0.4 takes 64 ms with a controller
    // (160 × 0.4) and 44 ms with a session (110 × 0.4). The lower bound of 1 avoids a zero
    // duration.
    m_toolbarFade->setDuration(std::max(1, qRound(fullMs * std::abs(to - from))));
    m_toolbarFade->start();
}

// Centres the toolbar near the bottom edge and sizes the slot around it. In an editor of 800 × 600
// a toolbar 323 px wide lands at x 238, y 526. With the shadow room the slot starts at 212, 510
// and would end at 614, so it is cut to a height of 90.
void ManuscriptEditor::placeToolbar()
{
    if (!m_toolbar)
        return;
    const int windowWidth = window() ? window()->width() : width();
    // The limit comes from the window's width and not the editor's. In a window of 300 px the
    // toolbar gets at most 268 px and its row has to scroll.
    const int maximum = std::max(0, windowWidth - kToolbarWindowMargin);
    const int toolbarWidth = std::min(m_toolbar->naturalWidth(), maximum);
    const QRect box((width() - toolbarWidth) / 2,
        height() - kToolbarBottomGap - FormattingToolbar::kHeight, toolbarWidth,
        FormattingToolbar::kHeight);
    // A slot reaching outside the region is not drawn through its fade effect.
    const QRect slot = box.marginsAdded(kShadowRoom).intersected(rect());
    m_toolbarSlot->setGeometry(slot);
    // The toolbar is a child of the slot, so its position is converted to the slot's coordinates:
    // 26, 16 in the example above.
    m_toolbar->setGeometry(box.translated(-slot.topLeft()));
}

void ManuscriptEditor::reportLayoutOnceDrawn()
{
    nextFrameDrawn(this).andThen([this] { emit initialLayoutReady(); });
}

// At most one front end exists, so at most one is scrolled. With none, the request is dropped and
// not kept for later.
void ManuscriptEditor::scrollToPage(int page)
{
    if (m_pageEditor)
        m_pageEditor->scrollToPage(page);
    else if (m_canvas)
        m_canvas->scrollToPage(page);
}

void ManuscriptEditor::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), workspaceColour(m_inputs.editor.appearance.workspaceTone()));
}

void ManuscriptEditor::paintCanvas(QPainter &painter, const QRegion &region)
{
    // This fills the whole bounding rectangle, which can be larger than the region, and so relies
    // on the painter's clip.
    painter.fillRect(
        region.boundingRect(), workspaceColour(m_inputs.editor.appearance.workspaceTone()));
    // The dots are painted in the coordinates of their own widget, so the painter moves to its
    // position and the region moves the opposite way. The last translate undoes the shift for the
    // caller.
    const QPoint dots = m_dots->pos();
    painter.translate(dots);
    m_dots->paintDots(painter, region.translated(-dots));
    painter.translate(-dots);
}

void ManuscriptEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_dots->setGeometry(rect());
    // The stack is resized before the front ends, because they take their geometry from its
    // rectangle.
    m_stack->setGeometry(rect());
    if (m_pageEditor)
        m_pageEditor->setGeometry(m_stack->rect());
    if (m_canvas)
        m_canvas->setGeometry(m_stack->rect());
    placeToolbar();
}

// Without an autosave the keys are not claimed, even when a save function is given. This check is
// also what lets eventFilter call autosave->saveNow() without a null test.
bool ManuscriptEditor::isSaveKey(const QKeyEvent &event) const
{
    return m_inputs.autosave && event.matches(QKeySequence::Save);
}

bool ManuscriptEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The text region is the save shortcut's scope: taking the override keeps the window's own
    // binding of the same keys from answering while the text has the focus.
    if (event->type() == QEvent::ShortcutOverride && isSaveKey(*static_cast<QKeyEvent *>(event))) {
        // An accepted override makes Qt deliver the same keys as an ordinary key press, which the
        // next branch turns into a save. Both steps are needed: this one only claims the keys.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && isSaveKey(*static_cast<QKeyEvent *>(event))) {
        if (m_inputs.save)
            m_inputs.save();
        else
            m_inputs.autosave->saveNow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace morvane
