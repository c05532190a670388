#include "features/editor/presentation/virtualized_document_editor.h"

#include "core/base/background.h"
#include "core/model/morvane_block_keys.h"
#include "core/model/morvane_marks.h"
#include "core/text/shared_ends.h"
#include "core/ui/morvane_easing.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/document_block_metrics.h"
#include "features/editor/domain/page_breaks.h"
#include "features/editor/domain/redrawn_lines.h"
#include "features/editor/presentation/block_painter.h"
#include "features/editor/presentation/document_scrollbar.h"
#include "features/editor/presentation/page_chrome.h"
#include "features/edits/application/book_edits.h"
#include "features/edits/application/sync_edit_proposals.h"

#include <QDeadlineTimer>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace morvane {

namespace {

// Room beside the sheet when the window is narrower than a page.
constexpr double kSideMargin = 24;
// A projection of a proposal shows at most this many lines.
constexpr int kProjectionMaxLines = 20;
// Layouts of neighbouring chapters' blocks kept for painting: some hundred pages of them.
constexpr qsizetype kPreviewLayoutsKept = 4096;

} // namespace

VirtualizedDocumentEditor::VirtualizedDocumentEditor(MorvaneEditorController *controller,
    VirtualizedDocumentEditorSettings settings, QWidget *parent, FirstPlan firstPlan)
    : QAbstractScrollArea(parent)
    , m_controller(controller)
    , m_settings(std::move(settings))
    , m_layouts(m_settings.heldLayoutCharacters, m_settings.usedLayoutCharacters)
    , m_previewLayouts(m_settings.heldLayoutCharacters, m_settings.usedLayoutCharacters)
    , m_scrollbar(new DocumentScrollbar(this))
    , m_scrollAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("virtualized-document-scroll"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel of the viewport is drawn here, the backdrop included: Qt then paints nothing
    // under it when a sheet changes.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(48);

    m_scrollbar->setScrollBar(verticalScrollBar());
    // The wheel and the keys reach the view through its scroll bar's actions.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
        [this] { m_scrolledByProgram = false; });
    m_scrollbar->raise();

    m_scrollAnimation->setEasingCurve(easeOutCubic());
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { verticalScrollBar()->setValue(qRound(value.toDouble())); });
    connect(m_scrollAnimation, &QVariantAnimation::finished, this, [this] {
        if (auto done = std::exchange(m_afterScrollAnimation, {}))
            done();
    });

    m_quietTimer.setSingleShot(true);
    m_quietTimer.setInterval(kQuietMs);
    connect(&m_quietTimer, &QTimer::timeout, this, &VirtualizedDocumentEditor::onScrollEnded);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
        &VirtualizedDocumentEditor::onScrolled);

    setAttribute(Qt::WA_InputMethodEnabled);
    m_caretBlink.setInterval(std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
    connect(&m_caretBlink, &QTimer::timeout, this, [this] {
        m_caretShown = !m_caretShown;
        updateCaretArea();
    });

    connectController();
    connectEdits();
    syncProposals();
    rebuildEditProjections(false);
    if (firstPlan == FirstPlan::now) {
        rebuildPagePlan(false);
        return;
    }
    // Two hops: events posted while the first frame is handled wait for the next turn of the
    // loop. Whatever planned the chapter meanwhile (new settings, a paint) leaves nothing to do.
    afterPostedEvents(this, [this] { afterPostedEvents(this, [this] { layOutForFirstPlan(); }); });
}

void VirtualizedDocumentEditor::layOutForFirstPlan()
{
    if (m_planValid)
        return;
    if (!std::exchange(m_firstPlanBegun, true))
        makeSheetShadowAhead();
    if (m_controller) {
        // The chapter's blocks are laid out a few at a time, each turn of the window until it
        // has spent a few milliseconds, and the chapter is planned once all of them are: a long
        // chapter's first layout does not hold the window for one long turn, nor does a
        // paragraph of thousands of words, laid out a few lines a turn. A block changed
        // meanwhile is laid out again by the plan.
        m_layouts.setTypesetting(
            m_settings.appearance.typography(), canvasGeometry().contentWidth());
        const QList<MorvaneBlock> &blocks = m_controller->blocks();
        const QDeadlineTimer turn(kFirstPlanTurnMs);
        while (m_laidOutAhead < blocks.size() && !turn.hasExpired()
            && m_layouts.layOutBy(blocks.at(m_laidOutAhead), turn))
            ++m_laidOutAhead;
        if (m_laidOutAhead < blocks.size()) {
            nextWindowTurn(this).andThen([this] { layOutForFirstPlan(); });
            return;
        }
    }
    rebuildPagePlan(false);
}

VirtualizedDocumentEditor::~VirtualizedDocumentEditor() = default;

// A blink redraws the caret's own line box, not the page: an open book at rest then costs the
// processor no more than the caret itself.
QRect VirtualizedDocumentEditor::caretArea() const
{
    const std::optional<MorvaneEditorSelection> selection
        = m_controller ? m_controller->selection() : std::nullopt;
    if (!selection || !selection->isCollapsed())
        return {};
    const auto rect = caretRect({ selection->extentBlockId(), selection->extentOffset() });
    return rect ? rect->toAlignedRect().adjusted(-3, -1, 3, 1) : QRect();
}

void VirtualizedDocumentEditor::updateCaretArea()
{
    const std::optional<MorvaneEditorSelection> selection
        = m_controller ? m_controller->selection() : std::nullopt;
    if (selection && !selection->isCollapsed()) {
        viewport()->update();
        return;
    }
    // A caret off the screen has nothing to draw; the place it left is drawn without it.
    viewport()->update(m_caretArea);
    m_caretArea = caretArea();
    viewport()->update(m_caretArea);
}

void VirtualizedDocumentEditor::onSelectionChanged()
{
    const std::optional<MorvaneEditorSelection> &selection = m_controller->selection();
    const bool caret = selection && selection->isCollapsed();
    // A selection shown or taken away spans any number of blocks: the page is drawn again.
    if (!caret || !std::exchange(m_selectionWasCaret, caret)) {
        m_selectionWasCaret = caret;
        viewport()->update();
        // Where the caret is drawn now: the next move takes it away from there.
        m_caretArea = caretArea();
        return;
    }
    updateCaretArea();
}

QList<VirtualizedDocumentEditor::BlockPlacement> VirtualizedDocumentEditor::placementsOf(
    const QString &blockId) const
{
    QList<BlockPlacement> shares;
    for (const SlotPlacement &slot : visibleSlots()) {
        if (!slot.slot.isOpenChapter())
            continue;
        for (const BlockPlacement &placed : blocksOf(slot)) {
            if (placed.block.id() == blockId)
                shares.append(placed);
        }
    }
    return shares;
}

QRect VirtualizedDocumentEditor::blockArea(const QString &blockId) const
{
    QRectF area;
    for (const BlockPlacement &placed : placementsOf(blockId)) {
        area |= placed.rect;
        for (const MarkShape &shape : markShapesOf(placed))
            area |= shape.rect;
    }
    // Room for the spelling wave under the last line and the caret at the edges.
    return area.isEmpty() ? QRect() : toViewport(area).toAlignedRect().adjusted(-4, -2, 4, 6);
}

void VirtualizedDocumentEditor::updateOpenSheetsFrom(qint64 page, double above, qint64 through)
{
    // The text area of the sheets only: text moved on a sheet leaves its shadow, its edge, its
    // number and the canvas around it as they were, and what lies above the first change on its
    // sheet. A little room around it for the spelling waves under the lines.
    constexpr double kInside = 3;
    constexpr double kWaveRoom = 6;
    const PageGeometry geometry = canvasGeometry();
    for (const SlotPlacement &slot : visibleSlots()) {
        if (!slot.slot.isOpenChapter() || slot.slot.pageIndex < page
            || (through >= 0 && slot.slot.pageIndex > through))
            continue;
        QRectF paper = slot.sheet.adjusted(kInside, kInside, -kInside, -kInside);
        const double textTop = slot.sheet.top() + geometry.marginTop();
        paper.setBottom(std::min(paper.bottom(), textTop + geometry.contentHeight() + kWaveRoom));
        if (slot.slot.pageIndex == page)
            paper.setTop(std::max(paper.top(), textTop + above - kWaveRoom));
        if (!paper.isEmpty())
            viewport()->update(toViewport(paper).toAlignedRect());
    }
}

void VirtualizedDocumentEditor::updateBlockAreas(const QSet<QString> &blockIds)
{
    // Many blocks at once (a chapter checked anew, the cast's mentions) are drawn with the page.
    if (blockIds.size() > 16) {
        viewport()->update();
        return;
    }
    for (const QString &blockId : blockIds)
        viewport()->update(blockArea(blockId));
}

void VirtualizedDocumentEditor::updateBlockLines(
    const QString &blockId, const BlockLayout::Fragment &lines)
{
    for (const BlockPlacement &placed : placementsOf(blockId)) {
        // A change bar follows the changed lines: its strip beside the block is drawn again.
        if (m_changeMarks.contains(blockId))
            viewport()->update(toViewport(markStripOf(placed)).toAlignedRect());
        const int first = std::max(lines.firstLine, placed.firstLine);
        const int end = std::min(lines.endLine, placed.endLine);
        if (first >= end)
            continue;
        const double lineHeight = placed.layout->lineHeight();
        const QRectF area(placed.rect.left(),
            placed.origin.y() + (first - placed.firstLine) * lineHeight, placed.rect.width(),
            (end - first) * lineHeight);
        // Room for the spelling wave under the last line and for glyphs that overhang.
        viewport()->update(toViewport(area).toAlignedRect().adjusted(-4, -2, 4, 6));
    }
}

void VirtualizedDocumentEditor::setBackdrop(Backdrop backdrop)
{
    m_backdrop = std::move(backdrop);
    viewport()->update();
}

PageGeometry VirtualizedDocumentEditor::canvasGeometry() const
{
    return geometryForCanvas(m_settings.geometry, m_settings.appearance);
}

QRegion VirtualizedDocumentEditor::sheetRegion() const
{
    // On a screen of a fractional ratio a pixel of the viewport is not a whole number of the
    // device's: the device pixel at a sheet's edge may lie half inside the whole pixel next to
    // the edge, which is then one pixel further in.
    const qreal ratio = viewport()->devicePixelRatioF();
    const int inset = ratio == std::round(ratio) ? 0 : 1;
    QRegion region;
    for (const SlotPlacement &slot : visibleSlots()) {
        // Whole pixels inside the sheet only: an edge pixel drawn half by the sheet still shows
        // what lies behind, drawn anew in every frame that draws the edge.
        const QRectF sheet = toViewport(slot.sheet);
        const QPoint topLeft(
            int(std::ceil(sheet.left())) + inset, int(std::ceil(sheet.top())) + inset);
        const QPoint bottomRight(int(std::floor(sheet.right())) - 1 - inset,
            int(std::floor(sheet.bottom())) - 1 - inset);
        region += QRect(topLeft, bottomRight);
    }
    return region;
}

double VirtualizedDocumentEditor::pitch() const
{
    const PageGeometry geometry = canvasGeometry();
    return geometry.height() + geometry.pageGap();
}

// ---- Following the chapter ----

void VirtualizedDocumentEditor::connectController()
{
    if (!m_controller)
        return;
    connect(m_controller, &MorvaneEditorController::structureRevisionChanged, this,
        &VirtualizedDocumentEditor::onStructureChanged);
    connect(m_controller, &MorvaneEditorController::lastChangedBlockIdChanged, this,
        &VirtualizedDocumentEditor::onBlockChanged);
    // A split, a join or their undo names the blocks it put in and took out: the corrections
    // shown in place follow those blocks, not the whole chapter.
    connect(m_controller, &MorvaneEditorController::blocksPutIn, this,
        [this](const QStringList &blockIds) {
            // Enter keeps the lines above the split, a join those of the block it joins onto:
            // the block's layout as it was tells them, before the re-plan lays it out anew.
            m_putInBefore = blockIds.isEmpty() ? nullptr : m_layouts.held(blockIds.constFirst());
            // Of a block put in that lends no line below the edit, the lines the screen can show
            // are laid out for the frame and the rest after it; and more than a page of them, so
            // that a block taller than a page is planned as one from the first (it starts a page
            // of its own).
            m_layouts.setShownHeight(std::max(viewHeight(), canvasGeometry().contentHeight()));
            // The blocks put in take their lines from the layouts of those split or taken out.
            QList<std::shared_ptr<const BlockLayout>> offered = std::exchange(m_takenOut, {});
            offered.append(m_putInBefore);
            m_layouts.offerForBlocksPutIn(std::move(offered));
            for (const QString &id : blockIds)
                rebuildEditProjectionOf(id);
        });
    connect(m_controller, &MorvaneEditorController::blocksTakenOut, this,
        [this](const QStringList &blockIds) {
            bool had = false;
            for (const QString &id : blockIds) {
                m_takenOut.append(m_layouts.held(id));
                had = m_projections.remove(id) > 0 || had;
            }
            if (had)
                viewport()->update();
        });
    connect(m_controller, &MorvaneEditorController::selectionChanged, this,
        &VirtualizedDocumentEditor::onSelectionChanged);
    connect(m_controller, &MorvaneEditorController::highlightedBlockIdsChanged, this,
        &VirtualizedDocumentEditor::onHighlightsChanged);
    // The highlights already published, so that the next publication is told against them.
    m_shownHighlights.clear();
    for (const DocumentTextHighlight &highlight : m_controller->transientHighlights()) {
        const qsizetype index = m_controller->indexOfBlock(highlight.blockId());
        if (index < 0)
            continue;
        ShownHighlights &shown = m_shownHighlights[highlight.blockId()];
        shown.text = m_controller->blockAt(index).text();
        shown.highlights.append(highlight);
    }
}

void VirtualizedDocumentEditor::onHighlightsChanged(const QSet<QString> &blockIds)
{
    // Many blocks at once (a chapter checked anew, the cast's mentions) are drawn with the page.
    const bool many = blockIds.size() > 16;
    for (const QString &blockId : blockIds) {
        const qsizetype index = m_controller->indexOfBlock(blockId);
        const ShownHighlights was = m_shownHighlights.take(blockId);
        if (index < 0)
            continue;
        const MorvaneBlock &block = m_controller->blockAt(index);
        QList<DocumentTextHighlight> now = m_controller->highlightsOf(blockId);
        if (!now.isEmpty())
            m_shownHighlights.insert(blockId, { block.text(), now });
        if (!many)
            updateHighlightLines(blockId, was.text, was.highlights, now);
    }
    if (many)
        viewport()->update();
}

void VirtualizedDocumentEditor::flushPendingHighlights()
{
    const auto pending = std::exchange(m_pendingHighlights, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const qsizetype index = m_controller->indexOfBlock(it.key());
        // A block whose layout is not held is not on screen: nothing of it to draw again.
        const auto layout = m_layouts.held(it.key());
        if (index < 0)
            continue;
        if (!layout || !layout->block().isSameAs(m_controller->blockAt(index)))
            updateBlockAreas({ it.key() });
        else
            updateHighlightLines(
                it.key(), it->wasText, it->was, m_controller->highlightsOf(it.key()));
    }
}

void VirtualizedDocumentEditor::updateHighlightLines(const QString &blockId, const QString &wasText,
    const QList<DocumentTextHighlight> &was, const QList<DocumentTextHighlight> &now)
{
    const qsizetype index = m_controller->indexOfBlock(blockId);
    const auto layout = m_layouts.held(blockId);
    // Lines are told on the layout of the block as it is. The edit that moved the highlights may
    // be told after them: they are told once it is laid out.
    if (!layout) {
        updateBlockAreas({ blockId });
        return;
    }
    if (!layout->block().isSameAs(m_controller->blockAt(index))) {
        if (!m_pendingHighlights.contains(blockId))
            m_pendingHighlights.insert(blockId, { wasText, was });
        return;
    }
    const QString &text = layout->block().text();
    // The text the old highlights were published for and the text now share a beginning and an
    // end; a highlight in either keeps its characters, at offsets moved by the change between.
    const SharedEnds ends = sharedEnds(wasText, text);
    const qsizetype prefix = ends.prefix;
    const qsizetype suffix = ends.suffix;
    const qsizetype shift = text.size() - wasText.size();
    const auto moved = [&](int at, bool end) {
        if (at <= prefix)
            return at;
        if (at >= wasText.size() - suffix)
            return int(at + shift);
        return int(end ? text.size() - suffix : prefix);
    };
    QList<DocumentTextHighlight> movedWas;
    for (const DocumentTextHighlight &highlight : was) {
        movedWas.append(DocumentTextHighlight(highlight.id(), highlight.blockId(),
            moved(highlight.start(), false), moved(highlight.end(), true), highlight.kind()));
    }
    const auto updateRange = [&](const DocumentTextHighlight &highlight) {
        const int length = int(text.size());
        const int start = std::clamp(highlight.start(), 0, length);
        const int end = std::clamp(highlight.end(), start, length);
        updateBlockLines(
            blockId, { layout->lineOf(start), layout->lineOf(std::max(start, end - 1)) + 1 });
    };
    // A highlight is drawn by its range and kind alone: one whose id changed with its range (a
    // spelling finding's does) but that only moved along with the text draws nothing new.
    using Drawn = std::tuple<int, int, QString>;
    const auto drawnOf = [](const QList<DocumentTextHighlight> &list) {
        std::vector<Drawn> drawn;
        drawn.reserve(list.size());
        for (const DocumentTextHighlight &highlight : list)
            drawn.emplace_back(highlight.start(), highlight.end(), highlight.kind());
        std::sort(drawn.begin(), drawn.end());
        return drawn;
    };
    const std::vector<Drawn> drawnWas = drawnOf(movedWas);
    const std::vector<Drawn> drawnNow = drawnOf(now);
    const auto updateUnlike = [&](const QList<DocumentTextHighlight> &list,
                                  const std::vector<Drawn> &other) {
        for (const DocumentTextHighlight &highlight : list) {
            if (!std::binary_search(other.cbegin(), other.cend(),
                    Drawn(highlight.start(), highlight.end(), highlight.kind())))
                updateRange(highlight);
        }
    };
    updateUnlike(movedWas, drawnNow);
    updateUnlike(now, drawnWas);
}

void VirtualizedDocumentEditor::connectEdits()
{
    if (m_settings.edits) {
        connect(m_settings.edits, &BookEdits::changed, this, [this] {
            syncProposals();
            rebuildEditProjections();
        });
    }
}

void VirtualizedDocumentEditor::setSettings(VirtualizedDocumentEditorSettings settings)
{
    setInputs(m_controller, std::move(settings));
}

void VirtualizedDocumentEditor::setInputs(
    MorvaneEditorController *controller, VirtualizedDocumentEditorSettings settings)
{
    const bool anotherChapter = controller != m_controller;
    const VirtualizedDocumentEditorSettings old = std::exchange(m_settings, std::move(settings));
    if (!anotherChapter) {
        // The same page stays under the viewport when chapters above come or go.
        const int oldBefore = CanvasSlots::slotCount(old.chaptersBefore);
        const int newBefore = CanvasSlots::slotCount(m_settings.chaptersBefore);
        scheduleCanvasShift((newBefore - oldBefore) * pitch());
    } else {
        if (m_controller) {
            disconnect(m_controller, nullptr, this, nullptr);
            disconnect(m_controller, nullptr, viewport(), nullptr);
        }
        m_controller = controller;
        connectController();
        m_layouts.clear();
        m_plan.reset();
    }

    const bool editsMoved
        = old.edits != m_settings.edits || old.documentId != m_settings.documentId;
    if (editsMoved) {
        if (old.edits)
            disconnect(old.edits, nullptr, this, nullptr);
        connectEdits();
    }
    if (editsMoved || anotherChapter) {
        syncProposals();
        rebuildEditProjections();
    }
    // A NaN in either geometry compares unequal, and counts as a change.
    const bool newLook
        = !(old.geometry == m_settings.geometry) || !(old.appearance == m_settings.appearance);
    if (newLook || old.pageWidthOnScreen != m_settings.pageWidthOnScreen)
        updateScale();
    if (newLook) {
        m_layouts.clear();
        m_plan.reset();
        m_previewLayouts.clear();
        m_projectionLayouts.clear();
    } else if (m_previewLayouts.size() > kPreviewLayoutsKept) {
        // A neighbour's layout is checked against the block's value whenever it is used, so one
        // of a block that is gone only takes memory. Once they are many they all go, and the few
        // on screen are laid out again: picking out the ones still shown would walk every block
        // of the book but the open chapter, a window-thread turn that grows with the book.
        m_previewLayouts.clear();
    }
    // One plan over the new chapter and its new neighbours: planned against the old neighbours
    // first, the canvas would shrink for a moment and clamp the view onto another page.
    if (anotherChapter) {
        // The workspace forgets the pages of an editing controller it no longer holds, so a new
        // one reports its pages even when they match the last ones (a chapter restored to a text
        // of the same pages): left unreported, the pages lost their titles and no page could be
        // added.
        rebuildPagePlan(false);
        viewport()->update();
        return;
    }
    if (newLook) {
        rebuildPagePlan();
        viewport()->update();
        return;
    }
    rebuildSlots();
    viewport()->update();
}

void VirtualizedDocumentEditor::setChangeMarks(QHash<QString, BlockChangeMark> marks)
{
    if (marks == m_changeMarks)
        return;
    // The bars of the blocks whose marks came, went or changed (after Enter: the split
    // paragraph's), not the page.
    QSet<QString> changed;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        const auto was = m_changeMarks.constFind(it.key());
        if (was == m_changeMarks.cend() || !(*was == *it))
            changed.insert(it.key());
    }
    for (auto it = m_changeMarks.cbegin(); it != m_changeMarks.cend(); ++it) {
        if (!marks.contains(it.key()))
            changed.insert(it.key());
    }
    // Areas as the marks were and as they are.
    updateBlockAreas(changed);
    m_changeMarks = std::move(marks);
    updateBlockAreas(changed);
}

void VirtualizedDocumentEditor::onStructureChanged()
{
    if (!m_controller)
        return;
    // Layouts and change lines of blocks that left the chapter are dropped once they are many,
    // not on every Enter: collecting every id costs as much as the rest of a re-plan.
    const QList<MorvaneBlock> &blocks = m_controller->blocks();
    if (m_layouts.size() > 2 * blocks.size() + 64) {
        QSet<QString> ids;
        for (const MorvaneBlock &block : blocks)
            ids.insert(block.id());
        m_layouts.retainOnly(ids);
    }
    m_changedLines.removeIf(
        [this](const auto &entry) { return m_controller->indexOfBlock(entry.key()) < 0; });
    if (const auto before = std::exchange(m_putInBefore, nullptr)) {
        const qsizetype index = m_controller->indexOfBlock(before->block().id());
        if (index >= 0 && m_planValid
            && m_layouts.typography() == m_settings.appearance.typography()
            && m_layouts.width() == canvasGeometry().contentWidth())
            keepLinesAbove(*before, *m_layouts.layoutOf(m_controller->blockAt(index)));
    }
    rebuildPagePlan();
    // The plan laid out the blocks put in: the layouts offered to them are let go.
    m_layouts.offerForBlocksPutIn({});
    m_layouts.setShownHeight(0);
    m_keptLines = {};
    layOutRestFromTheCaret();
    flushPendingHighlights();
}

void VirtualizedDocumentEditor::layOutRestFromTheCaret()
{
    if (!m_layouts.layingOutRest())
        return;
    // The lines laid out reach down past the screen from the caret; an edit that left the caret
    // elsewhere (or none: the agent's, a replacement) shows the block whole.
    const std::optional<MorvaneEditorSelection> selection = m_controller->selection();
    if (!selection || selection->extentBlockId() != m_layouts.restBlockId())
        settleLayout();
    else
        layOutRestAhead();
}

void VirtualizedDocumentEditor::layOutRestAhead()
{
    if (std::exchange(m_restAhead, true))
        return;
    nextWindowTurn(this).andThen([this] {
        m_restAhead = false;
        if (!m_layouts.layingOutRest())
            return;
        const QString id = m_layouts.restBlockId();
        const auto shown = m_layouts.held(id);
        if (!m_layouts.layOutRestBy(QDeadlineTimer(kFirstPlanTurnMs)))
            return layOutRestAhead();
        planRest(id, shown);
    });
}

void VirtualizedDocumentEditor::settleLayout()
{
    if (!m_layouts.layingOutRest())
        return;
    const QString id = m_layouts.restBlockId();
    const auto shown = m_layouts.held(id);
    m_layouts.layOutRestBy(QDeadlineTimer(QDeadlineTimer::Forever));
    planRest(id, shown);
}

void VirtualizedDocumentEditor::planRest(
    const QString &blockId, const std::shared_ptr<const BlockLayout> &shown)
{
    const qsizetype index = m_controller ? m_controller->indexOfBlock(blockId) : -1;
    if (index >= 0) {
        m_plan.remeasure(index);
        // The lines shown stay as they were drawn; only the sheets below them change.
        const auto whole = m_layouts.held(blockId);
        if (shown && whole && m_planValid)
            keepLinesAbove(*shown, *whole);
    }
    rebuildPagePlan();
    m_keptLines = {};
}

void VirtualizedDocumentEditor::onBlockChanged(const QString &blockId)
{
    if (blockId.isEmpty())
        return;
    // Kept until the block is laid out anew, which takes from it the lines the edit left alone.
    // A block whose layout is not held, off the screen, is planned again instead.
    const auto before = m_layouts.held(blockId);
    rebuildEditProjectionOf(blockId);
    const qsizetype index = m_controller ? m_controller->indexOfBlock(blockId) : -1;
    if (before && index >= 0 && m_planValid) {
        // Most keystrokes leave the block as tall as it was: the pages cannot have changed, and
        // the chapter is not planned again.
        const MorvaneBlock &block = m_controller->blockAt(index);
        const PageGeometry geometry = canvasGeometry();
        const double pitch = geometry.height() + geometry.pageGap();
        // A key whose breaks move down to the paragraph's end lays out for the frame the lines
        // the screen can show below it, more than a page as after Enter, and the rest after it.
        m_layouts.setShownHeight(std::max(viewHeight(), geometry.contentHeight()));
        const auto after = m_layouts.layoutOf(block);
        m_layouts.setShownHeight(0);
        if (!m_layouts.layingOutRest() && after->plannedHeight(geometry.contentHeight(), pitch)
                == before->plannedHeight(geometry.contentHeight(), pitch)
            && MorvaneBlockKeys::startsPage(block)
                == MorvaneBlockKeys::startsPage(before->block())) {
            updateBlockLines(blockId, RedrawnLines::between(*before, *after));
            flushPendingHighlights();
            return;
        }
        keepLinesAbove(*before, *after);
    }
    rebuildPagePlan();
    m_keptLines = {};
    layOutRestFromTheCaret();
    flushPendingHighlights();
}

void VirtualizedDocumentEditor::keepLinesAbove(const BlockLayout &before, const BlockLayout &after)
{
    const double contentHeight = canvasGeometry().contentHeight();
    const QList<BlockLayout::Fragment> was = before.fragments(contentHeight);
    const int kept = RedrawnLines::keptAbove(before, after);
    if (was.size() == 1) {
        m_keptLines = { after.block().id(), kept * after.lineHeight() };
        return;
    }
    // A block taller than a page starts a sheet of its own and fills each with as many lines as
    // fit: its lines that stayed fill the sheets before the first change, and part of that one.
    // One that no longer needs a second sheet may start elsewhere.
    if (after.fragments(contentHeight).size() == 1)
        return;
    const int perSheet = was.constFirst().endLine;
    m_keptLines
        = { after.block().id(), (kept % perSheet) * after.lineHeight(), kept / perSheet, true };
}

// ---- Proposals ----

void VirtualizedDocumentEditor::syncProposals()
{
    if (m_settings.edits && !m_settings.documentId.isEmpty() && m_controller)
        syncEditProposals(m_settings.documentId, *m_controller, m_settings.edits->edits());
}

void VirtualizedDocumentEditor::rebuildEditProjections(bool notify)
{
    if (!m_settings.edits || m_settings.documentId.isEmpty() || !m_controller) {
        m_projections.clear();
        return;
    }
    const QList<BookEdit> candidates
        = EditProjections::candidates(m_settings.edits->edits(), m_settings.documentId);
    const bool hadAny = !m_projections.isEmpty();
    if (!candidates.isEmpty())
        m_projectedBlocks += m_controller->blockCount();
    m_projections = EditProjections::forBlocks(m_controller->blocks(), candidates);
    if (notify && (hadAny || !m_projections.isEmpty()))
        viewport()->update();
}

void VirtualizedDocumentEditor::rebuildEditProjectionOf(const QString &blockId)
{
    if (!m_settings.edits || m_settings.documentId.isEmpty() || !m_controller)
        return;
    const QList<BookEdit> candidates
        = EditProjections::candidates(m_settings.edits->edits(), m_settings.documentId);
    const qsizetype index = m_controller->indexOfBlock(blockId);
    const bool had = m_projections.remove(blockId) > 0;
    if (index >= 0) {
        if (!candidates.isEmpty())
            ++m_projectedBlocks;
        QList<VirtualEditProjection> projections
            = EditProjections::forBlock(m_controller->blockAt(index), candidates);
        if (!projections.isEmpty())
            m_projections.insert(blockId, projections);
    }
    if (had || m_projections.contains(blockId))
        viewport()->update();
}

// ---- Page plan ----

void VirtualizedDocumentEditor::rebuildPagePlan(bool notify)
{
    const PageGeometry geometry = canvasGeometry();
    const ManuscriptTypography &typography = m_settings.appearance.typography();
    // Another typesetting, or no plan yet, draws every sheet again.
    bool anew = !m_planValid;
    if (!(m_layouts.typography() == typography) || m_layouts.width() != geometry.contentWidth()) {
        m_plan.reset();
        anew = true;
    }
    m_layouts.setTypesetting(typography, geometry.contentWidth());
    QList<QStringList> pages { QStringList() };
    QHash<int, QPair<QString, int>> continuations;
    // The page the changed block started on before: a block that still starts there keeps its
    // place, everything above it on the sheets included.
    const qsizetype keptIndex = m_keptLines.blockId.isEmpty() || !m_controller
        ? -1
        : m_controller->indexOfBlock(m_keptLines.blockId);
    const int keptPage = m_plan.pageOf(keptIndex);
    if (m_controller) {
        const QList<MorvaneBlock> &blocks = m_controller->blocks();
        m_plan.update(blocks, geometry, [this, &geometry](const MorvaneBlock &block) {
            return DocumentBlockMetrics::extentOf(block, m_layouts, geometry);
        });
        pages = m_plan.pages();
        // The pages a block taller than a page reserved after it carry its further lines.
        for (const qsizetype index : m_plan.oversized()) {
            const int first = m_plan.pageOf(index);
            const QString &id = blocks.at(index).id();
            const std::optional<BlockLines> lines = m_layouts.linesOfBlock(id);
            if (first < 0 || !lines)
                continue;
            const qsizetype shares = lines->fragments(geometry.contentHeight()).size();
            for (int share = 1; share < shares && first + share < pages.size(); ++share) {
                if (pages.at(first + share).isEmpty())
                    continuations.insert(first + share, { id, share });
            }
        }
    }
    const bool changed = pages != m_pages;
    const qsizetype keptPages = std::min(pages.size(), m_pages.size());
    const bool samePageCount = pages.size() == m_pages.size();
    m_pages = std::move(pages);
    m_continuations = std::move(continuations);
    m_planValid = true;
    rebuildSlots();
    // A re-plan (Enter, a line more) moves text on the open chapter's sheets from the first
    // change on; the canvas changes only from the first sheet that came or went.
    const auto &remade = m_plan.lastRemade();
    if (anew || !m_controller) {
        viewport()->update();
    } else {
        if (remade && keptPage >= 0 && m_plan.pageOf(keptIndex) == keptPage) {
            // The changed block starts where it did, where the re-plan began or at the top of the
            // next sheet: what moved is below its lines that stayed.
            const double top
                = remade->page == keptPage && m_keptLines.sheets == 0 ? remade->above : 0;
            // The sheets a long block's lines fill are not the plan's to tell: all from the
            // first change down are drawn.
            updateOpenSheetsFrom(keptPage + m_keptLines.sheets, top + m_keptLines.height,
                m_keptLines.tall ? -1 : remade->through);
        } else if (remade) {
            updateOpenSheetsFrom(remade->page, remade->above, remade->through);
        }
        if (!samePageCount) {
            // From the gap above the first sheet that came or went: the chapter's separator
            // moves with its last sheet.
            const double top = m_slots.offsetOfSlot(m_slots.slotsBefore() + int(keptPages))
                - canvasGeometry().pageGap() - 2 - scrollOffset();
            const QRect rest = viewport()->rect();
            viewport()->update(rest.adjusted(
                0, std::clamp(int(std::floor(top * m_scale)), 0, rest.height()), 0, 0));
        }
    }
    if (changed || !notify || m_pagesUnreported) {
        // Pages planned with a block's first lines alone are not told: their numbers would not
        // be the chapter's.
        m_pagesUnreported = m_layouts.layingOutRest();
        if (!m_pagesUnreported)
            reportPagesAfterFrame();
    }
}

void VirtualizedDocumentEditor::reportPagesAfterFrame()
{
    afterPostedEvents(this, [this] {
        emit pagesChanged(int(m_pages.size()));
        emit pageStructureChanged(m_pages);
    });
}

void VirtualizedDocumentEditor::rebuildSlots()
{
    m_slots = CanvasSlots(&m_settings.chaptersBefore, int(m_pages.size()),
        &m_settings.chaptersAfter, pitch(), m_settings.firstPageNumber, m_settings.chapterTitle);
    updateScrollRanges();
}

void VirtualizedDocumentEditor::updateScrollRanges()
{
    const double height = viewHeight();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setPageStep(std::max(1, int(height)));
    int maximum = std::max(0, int(std::ceil(m_slots.contentHeight() - height)));
    // Planned with a block's first lines alone, the chapter is shorter for a few turns than it
    // is: the scroll bar keeps its length meanwhile.
    if (m_layouts.layingOutRest())
        maximum = std::max(maximum, vertical->maximum());
    vertical->setRange(0, maximum);
    // Only a room narrower than the smallest readable page still scrolls across.
    const double width = viewWidth();
    const double contentWidth = canvasGeometry().width() + 2 * kSideMargin;
    horizontalScrollBar()->setPageStep(std::max(1, int(width)));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth - width - 0.5))));
}

// ---- Scrolling ----

double VirtualizedDocumentEditor::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void VirtualizedDocumentEditor::scheduleCanvasShift(double dy)
{
    if (dy == 0)
        return;
    // Measured from where the view was before the canvas changed: a shorter canvas clamps the
    // scroll bar at once, and a shift from the clamped value would land on another chapter.
    const bool first = !m_canvasShiftTarget;
    m_canvasShiftTarget
        = (first ? double(verticalScrollBar()->value()) : *m_canvasShiftTarget) + dy;
    if (!first)
        return;
    afterPostedEvents(this, [this] {
        const std::optional<double> target = std::exchange(m_canvasShiftTarget, std::nullopt);
        if (!target)
            return;
        QScrollBar *vertical = verticalScrollBar();
        vertical->setValue(std::clamp(qRound(*target), 0, vertical->maximum()));
    });
}

void VirtualizedDocumentEditor::animateTo(
    double offset, int milliseconds, std::function<void()> done)
{
    QScrollBar *vertical = verticalScrollBar();
    // The view moves in whole pixels: a page's top between two is reached on the lower one, so
    // that the page asked for is the one at the top and is reported as the page shown.
    const double target = std::clamp(std::ceil(offset), 0.0, double(vertical->maximum()));
    m_scrollAnimation->stop();
    m_scrolledByProgram = true;
    m_afterScrollAnimation = std::move(done);
    m_scrollAnimation->setDuration(milliseconds);
    m_scrollAnimation->setStartValue(double(vertical->value()));
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void VirtualizedDocumentEditor::scrollToPage(int slot)
{
    // Before the first layout there is nowhere to scroll to; the request is dropped.
    if (viewport()->height() <= 0)
        return;
    const int index = std::clamp(slot - 1, 0, m_slots.totalSlots() - 1);
    // The page asked for is reported once the view is there, also when it was there already or
    // stops short of it (near the end of the book): whoever waits for it is not left waiting.
    // A request that replaces this one drops the report.
    animateTo(m_slots.offsetOfSlot(index), kScrollMs, [this, index] {
        m_lastVisiblePage = index + 1;
        emit visiblePageChanged(index + 1);
    });
}

void VirtualizedDocumentEditor::revealNote(const QString &noteId)
{
    revealAnchor(MorvaneMarks::withValue(MorvaneMarks::kNotePrefix, noteId), noteId, false);
}

void VirtualizedDocumentEditor::revealEdit(const QString &editId)
{
    if (!m_controller)
        return;
    if (auto blockId = m_controller->firstProposalBlockId(editId))
        revealBlock(*blockId, editId, true);
    else
        revealAnchor(MorvaneMarks::withValue(MorvaneMarks::kEditPrefix, editId), editId, true);
}

void VirtualizedDocumentEditor::revealAnchor(const QString &mark, const QString &id, bool toEdit)
{
    if (!m_controller)
        return;
    if (auto anchor = m_controller->findAnchor(mark))
        revealBlock(anchor->blockId(), id, toEdit);
}

void VirtualizedDocumentEditor::revealBlock(const QString &blockId, const QString &id, bool toEdit)
{
    const QMetaMethod signal = toEdit
        ? QMetaMethod::fromSignal(&VirtualizedDocumentEditor::editTapped)
        : QMetaMethod::fromSignal(&VirtualizedDocumentEditor::noteTapped);
    if (!isSignalConnected(signal) || viewport()->height() <= 0)
        return;
    const auto page = std::find_if(m_pages.cbegin(), m_pages.cend(),
        [&](const QStringList &ids) { return ids.contains(blockId); });
    if (page == m_pages.cend())
        return;
    const int index = m_slots.slotsBefore() + int(page - m_pages.cbegin());
    QPointer<VirtualizedDocumentEditor> self(this);
    animateTo(m_slots.offsetOfSlot(index), kRevealMs, [self, blockId, id, toEdit] {
        if (!self || !self->isVisible())
            return;
        if (auto centre = self->globalCenterOf(blockId)) {
            if (toEdit)
                emit self->editTapped(id, *centre);
            else
                emit self->noteTapped(id, *centre);
        }
    });
}

void VirtualizedDocumentEditor::onScrolled()
{
    if (m_scrollbar->isDragging())
        m_scrolledByProgram = false;
    const int slot = m_slots.visibleSlotAt(scrollOffset());
    if (slot != m_lastVisiblePage) {
        m_lastVisiblePage = slot;
        emit visiblePageChanged(slot);
    }
    m_quietTimer.start();
}

void VirtualizedDocumentEditor::onScrollEnded()
{
    if (!isSignalConnected(
            QMetaMethod::fromSignal(&VirtualizedDocumentEditor::activateChapterWhenQuiet)))
        return;
    // Still under the author's hand, or the canvas is still moving the view: the scroll has not
    // ended.
    if (m_scrollbar->isDragging() || m_scrollAnimation->state() == QAbstractAnimation::Running
        || m_canvasShiftTarget) {
        m_quietTimer.start();
        return;
    }
    // Only a scroll the author made settles on another chapter. A page the program scrolled to
    // (a chapter chosen in the structure, near the end of the book) may stop short of the top of
    // the view, and the chapter above it must not be opened again in its place.
    if (m_scrolledByProgram)
        return;
    const int slot = m_slots.restingSlotAt(scrollOffset(), viewHeight());
    if (auto chapterId = m_slots.chapterIdOfSlot(slot))
        emit activateChapterWhenQuiet(*chapterId);
}

void VirtualizedDocumentEditor::scrollContentsBy(int, int)
{
    viewport()->update();
}

void VirtualizedDocumentEditor::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_scrollbar->setGeometry(
        width() - DocumentScrollbar::kWidth, 0, DocumentScrollbar::kWidth, height());
    m_scrollbar->raise();
    updateScale();
    updateScrollRanges();
}

// ---- Placement and hit testing ----

// The page is drawn at the on-screen width it is given where the room allows; a narrower room
// shrinks it until it and its side room fit, so that every line is seen whole. The text keeps its
// own line breaks, only drawn larger or smaller.
void VirtualizedDocumentEditor::updateScale()
{
    const double pageWidth = canvasGeometry().width();
    const double room = viewport()->width();
    double scale = 1.0;
    if (pageWidth > 0) {
        scale = m_settings.pageWidthOnScreen.value_or(pageWidth) / pageWidth;
        if (room > 0)
            scale = std::max(kMinimumScale, std::min(scale, room / (pageWidth + 2 * kSideMargin)));
    }
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateScrollRanges();
    viewport()->update();
    makeSheetShadowAhead();
}

// The sheets' shadow is a picture of the sheet's size on the device's pixels. It is made on a
// worker as soon as that size is known, under the cover of an opening book, so that the first
// frame that shows the sheets does not ink it; again for the ratio of another screen.
void VirtualizedDocumentEditor::makeSheetShadowAhead()
{
    const DocumentAppearance &appearance = m_settings.appearance;
    if (appearance.canvasMode() == CanvasMode::continuous || !appearance.showPageBoundaries()
        || !window()->windowHandle())
        return;
    const PageGeometry geometry = canvasGeometry();
    PageChrome::makeSheetShadowAhead(viewport(), QSizeF(geometry.width(), geometry.height()),
        m_scale, viewport()->devicePixelRatioF());
}

bool VirtualizedDocumentEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        makeSheetShadowAhead();
    return QAbstractScrollArea::event(event);
}

double VirtualizedDocumentEditor::viewWidth() const
{
    return viewport()->width() / m_scale;
}

double VirtualizedDocumentEditor::viewHeight() const
{
    return viewport()->height() / m_scale;
}

QRectF VirtualizedDocumentEditor::toViewport(const QRectF &canvasRect) const
{
    return QRectF(canvasRect.topLeft() * m_scale, canvasRect.size() * m_scale);
}

double VirtualizedDocumentEditor::pageLeft() const
{
    const double pageWidth = canvasGeometry().width();
    const double available = viewWidth();
    if (available >= pageWidth + 2 * kSideMargin)
        return std::floor((available - pageWidth) / 2);
    return kSideMargin - horizontalScrollBar()->value();
}

QList<VirtualizedDocumentEditor::SlotPlacement> VirtualizedDocumentEditor::visibleSlots() const
{
    QList<SlotPlacement> result;
    const PageGeometry geometry = canvasGeometry();
    const double top = scrollOffset();
    const double slotPitch = m_slots.pitch();
    const int first = std::max(0, int(std::floor((top - CanvasSlots::kTopPadding) / slotPitch)));
    const int last = std::min(m_slots.totalSlots() - 1,
        int(std::floor((top + viewHeight() - CanvasSlots::kTopPadding) / slotPitch)));
    const double left = pageLeft();
    for (int i = first; i <= last; ++i) {
        const double y = m_slots.offsetOfSlot(i) - top;
        result.append(
            SlotPlacement { i, m_slots.slotAt(i), QRectF(left, y, geometry.width(), slotPitch),
                QRectF(left, y, geometry.width(), geometry.height()) });
    }
    return result;
}

std::shared_ptr<const BlockLayout> VirtualizedDocumentEditor::previewLayout(
    const MorvaneBlock &block) const
{
    m_previewLayouts.setTypesetting(m_layouts.typography(), m_layouts.width());
    return m_previewLayouts.layoutOf(block);
}

QList<VirtualizedDocumentEditor::BlockPlacement> VirtualizedDocumentEditor::blocksOf(
    const SlotPlacement &slot) const
{
    QList<BlockPlacement> result;
    const PageGeometry geometry = canvasGeometry();
    const double x = slot.sheet.left() + geometry.marginLeft();
    double y = slot.sheet.top() + geometry.marginTop();
    const auto place = [&](const MorvaneBlock &block, std::shared_ptr<const BlockLayout> layout,
                           int share) {
        const QList<BlockLayout::Fragment> shares = layout->fragments(geometry.contentHeight());
        const BlockLayout::Fragment part = shares.value(share, shares.first());
        const bool last = share >= shares.size() - 1;
        const double height = (part.endLine - part.firstLine) * layout->lineHeight()
            + (last ? layout->style().bottomPadding : 0);
        result.append(BlockPlacement { block, layout, QPointF(x, y), part.firstLine, part.endLine,
            QRectF(x, y, geometry.contentWidth(), height) });
        y += height;
    };

    if (!slot.slot.isOpenChapter()) {
        const auto &pages = slot.slot.chapter->pages;
        const int page = slot.slot.pageIndex;
        if (page >= pages.size())
            return result;
        // A page no block starts on carries on the last block of the page before the empty ones.
        if (pages.at(page).isEmpty()) {
            int from = page;
            while (from > 0 && pages.at(from).isEmpty())
                --from;
            if (!pages.at(from).isEmpty()) {
                const MorvaneBlock &block = pages.at(from).constLast();
                const auto layout = previewLayout(block);
                if (page - from < layout->fragments(geometry.contentHeight()).size())
                    place(block, layout, page - from);
            }
        }
        for (const MorvaneBlock &block : pages.at(page))
            place(block, previewLayout(block), 0);
        return result;
    }
    if (!m_controller)
        return result;
    const int page = slot.slot.pageIndex;
    const auto placeId = [&](const QString &id, int share) {
        const qsizetype index = m_controller->indexOfBlock(id);
        const auto layout = m_layouts.cached(id);
        if (index >= 0 && layout)
            place(m_controller->blockAt(index), layout, share);
    };
    if (auto continued = m_continuations.find(page); continued != m_continuations.end())
        placeId(continued->first, continued->second);
    for (const QString &id : m_pages.value(page))
        placeId(id, 0);
    return result;
}

QList<VirtualizedDocumentEditor::KeyedRect> VirtualizedDocumentEditor::paintedElements() const
{
    QList<KeyedRect> blocks;
    QList<KeyedRect> sheets;
    for (const SlotPlacement &slot : visibleSlots()) {
        const QString blockPrefix = slot.slot.isOpenChapter() ? QStringLiteral("virtual-block-")
                                                              : QStringLiteral("preview-block-");
        for (const BlockPlacement &block : blocksOf(slot)) {
            if (slot.slot.isOpenChapter()) {
                for (const MarkShape &shape : markShapesOf(block))
                    blocks.append({ shape.key, toViewport(shape.rect) });
            }
            blocks.append({ blockPrefix + block.block.id(), toViewport(block.rect) });
        }
        const QString index = QString::number(slot.index);
        sheets.append({ (slot.slot.isOpenChapter() ? QStringLiteral("virtual-page-")
                                                   : QStringLiteral("preview-page-"))
                + index,
            toViewport(slot.sheet) });
        sheets.append({ QStringLiteral("virtual-page-host-") + index, toViewport(slot.host) });
    }
    return blocks + sheets;
}

QString VirtualizedDocumentEditor::keyAt(QPointF viewportPoint) const
{
    for (const KeyedRect &element : paintedElements()) {
        if (element.rect.contains(viewportPoint))
            return element.key;
    }
    return QString();
}

std::optional<QRectF> VirtualizedDocumentEditor::rectOf(const QString &key) const
{
    for (const KeyedRect &element : paintedElements()) {
        if (element.key == key)
            return element.rect;
    }
    return std::nullopt;
}

std::optional<QPoint> VirtualizedDocumentEditor::globalCenterOf(const QString &blockId) const
{
    const auto rect = rectOf(QStringLiteral("virtual-block-") + blockId);
    if (!rect)
        return std::nullopt;
    return viewport()->mapToGlobal(rect->center().toPoint());
}

// ---- Painting ----

std::shared_ptr<const BlockLayout> VirtualizedDocumentEditor::projectionLayout(
    const MorvaneBlock &block, const VirtualEditProjection &projection) const
{
    const BookEditProjection &p = projection.projection;
    QList<MorvaneTextRun> runs { MorvaneTextRun(p.before) };
    if (!p.inserted.isEmpty())
        runs.append(MorvaneTextRun(p.inserted, { PageChrome::kProposedTextMark }));
    runs.append(MorvaneTextRun(p.after));
    const MorvaneBlock shown(block.id(), block.type(), runs, block.metadata());
    auto cached = m_projectionLayouts.value(projection.editId);
    if (cached && cached->block() == shown && cached->width() == m_layouts.width())
        return cached;
    auto layout = BlockLayout::build(shown, m_layouts.typography(), m_layouts.width());
    m_projectionLayouts.insert(projection.editId, layout);
    return layout;
}

void VirtualizedDocumentEditor::paintSlot(
    QPainter &painter, const SlotPlacement &slot, const QRectF &dirty) const
{
    const DocumentAppearance &appearance = m_settings.appearance;
    // Drawing inside the sheet (a keystroke, the caret, text moved by Enter) needs its paper,
    // not its shadow and edge (its one-pixel edge lies inside it).
    // On a screen of a fractional ratio the area's edges fall inside device pixels, which the
    // repaint draws whole: the paper goes a pixel past the area (the repaint's own clip keeps it
    // to its pixels), or a pixel half papered would keep half of what it showed, its letter
    // then inked twice.
    const QRectF paper = slot.sheet.adjusted(1, 1, -1, -1);
    if (paper.contains(dirty))
        painter.fillRect(dirty.adjusted(-1, -1, 1, 1) & paper, PageChrome::pageColour(appearance));
    else {
        PageChrome::paintSheet(painter, slot.sheet, appearance);
    }

    painter.save();
    painter.setClipRect(slot.sheet);
    if (!slot.slot.isOpenChapter() && !slot.slot.chapter->unreadableReason.isEmpty()
        && slot.slot.pageIndex == 0) {
        const PageGeometry geometry = canvasGeometry();
        PageChrome::paintUnreadableNotice(painter,
            QRectF(slot.sheet.left() + geometry.marginLeft(),
                slot.sheet.top() + geometry.marginTop(), geometry.contentWidth(),
                geometry.contentHeight()),
            slot.slot.chapter->unreadableReason);
    }
    for (const BlockPlacement &placed : blocksOf(slot)) {
        if (!placed.rect.intersects(dirty))
            continue;
        const QString &id = placed.block.id();
        if (slot.slot.isOpenChapter() && MorvaneBlockKeys::isProposal(placed.block))
            PageChrome::paintProposalTint(painter, placed.rect);
        BlockPainter::Selection selection;
        QList<DocumentTextHighlight> highlights;
        if (slot.slot.isOpenChapter() && m_controller) {
            highlights = m_controller->highlightsOf(id);
            if (const auto &documentSelection = m_controller->selection()) {
                selection.local = LocalSelection::of(*documentSelection,
                    m_controller->indexOfBlock(documentSelection->baseBlockId()),
                    m_controller->indexOfBlock(documentSelection->extentBlockId()),
                    m_controller->indexOfBlock(id), int(placed.block.length()));
                selection.continues = m_controller->selectionContinuesAfter(id);
                // A selection that only leaves the block at its end still takes its line break,
                // and shows it.
                if (selection.local && selection.local->isCollapsed() && !selection.continues)
                    selection.local.reset();
            }
        }
        const auto projection
            = slot.slot.isOpenChapter() ? m_projections.constFind(id) : m_projections.constEnd();
        if (projection != m_projections.constEnd() && !projection->isEmpty()) {
            // The first proposal of the block is shown in place of its text, on the page's own
            // ground so that the text under it does not show through.
            const auto shown = projectionLayout(placed.block, projection->first());
            const QRectF textArea(placed.rect.topLeft(),
                QSizeF(placed.rect.width(),
                    placed.rect.height() - placed.layout->style().bottomPadding));
            painter.save();
            painter.setClipRect(textArea, Qt::IntersectClip);
            painter.fillRect(textArea, PageChrome::pageColour(appearance));
            BlockPainter::paint(painter, *shown, placed.origin, {}, {}, 0,
                std::min(kProjectionMaxLines, shown->lineCount()));
            painter.restore();
            paintMarks(painter, placed);
            continue;
        }
        if (const auto composing
            = slot.slot.isOpenChapter() ? composingLayoutFor(placed.block) : nullptr) {
            BlockPainter::paint(painter, *composing, placed.origin, {}, {}, placed.firstLine,
                std::max(placed.endLine, std::min(composing->lineCount(), placed.firstLine + 64)));
            paintMarks(painter, placed);
            continue;
        }
        // Only the lines the repaint reaches are drawn: a keystroke's line, not its paragraph.
        // A line's wave hangs below it and a glyph may reach above it, so the lines just
        // beyond the area are drawn too.
        constexpr double kReach = 8;
        const double lineHeight = placed.layout->lineHeight();
        const int from = std::clamp(placed.firstLine
                + int(std::floor((dirty.top() - kReach - placed.origin.y()) / lineHeight)),
            placed.firstLine, placed.endLine);
        const int to = std::clamp(placed.firstLine
                + int(std::ceil((dirty.bottom() + kReach - placed.origin.y()) / lineHeight)),
            from, placed.endLine);
        BlockPainter::paint(painter, *placed.layout,
            placed.origin + QPointF(0, (from - placed.firstLine) * lineHeight), highlights,
            selection, from, to);
        if (slot.slot.isOpenChapter())
            paintMarks(painter, placed);
        if (slot.slot.isOpenChapter() && m_caretShown && hasFocus() && m_controller
            && !MorvaneBlockKeys::isProposal(placed.block)) {
            const auto &documentSelection = m_controller->selection();
            if (documentSelection && documentSelection->isCollapsed()
                && documentSelection->extentBlockId() == id) {
                const QRectF caret = placed.layout->caretRect(documentSelection->extentOffset());
                const int line = int(caret.top() / placed.layout->lineHeight() + 0.5);
                if (line >= placed.firstLine && line < placed.endLine) {
                    painter.fillRect(
                        QRectF(placed.origin.x() + caret.x() - 1,
                            placed.origin.y() + (line - placed.firstLine) * caret.height(), 2,
                            caret.height()),
                        placed.layout->style().colour);
                }
            }
        }
    }
    painter.restore();

    // Text moved on the sheet leaves its number as it was.
    if (PageChrome::pageNumberArea(slot.sheet).intersects(dirty))
        PageChrome::paintPageNumber(painter, slot.sheet, m_slots.pageNumberOf(slot.index));
}

void VirtualizedDocumentEditor::paintEvent(QPaintEvent *event)
{
    if (!m_planValid)
        rebuildPagePlan(false);
    QPainter painter(viewport());
    // Under a keystroke's repaint, which lies inside a sheet, this is empty.
    if (const QRegion around = event->region() - sheetRegion(); !around.isEmpty()) {
        painter.save();
        painter.setClipRegion(around);
        if (m_backdrop)
            m_backdrop(painter, around);
        else
            painter.fillRect(around.boundingRect(), PageChrome::kCanvasBackground);
        painter.restore();
    }
    painter.setClipRect(event->rect());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(m_scale, m_scale);
    const QList<SlotPlacement> shown = visibleSlots();
    for (const SlotPlacement &slot : shown) {
        // What is to be drawn of this slot: after Enter the paper of two sheets, whose bounding
        // rectangle together would take in the edges and the gap between them.
        const QRect dirty
            = (event->region() & toViewport(slot.host).toAlignedRect()).boundingRect();
        if (!dirty.isEmpty())
            paintSlot(painter, slot,
                QRectF(QPointF(dirty.topLeft()) / m_scale, QSizeF(dirty.size()) / m_scale));
    }
    // Separators after every sheet: in the continuous canvas the gap is a hairline and the
    // chapter's name lies over the neighbouring sheets' margins.
    // A keystroke's repaint inside a sheet reaches none of them, and none is laid out for it.
    for (const SlotPlacement &slot : shown) {
        const QRectF gap(slot.host.left(), slot.sheet.bottom(), slot.host.width(),
            slot.host.height() - slot.sheet.height());
        if (!event->region().intersects(toViewport(gap).toAlignedRect().adjusted(0, -2, 0, 2)))
            continue;
        if (auto title = m_slots.separatorBelow(slot.index))
            PageChrome::paintChapterSeparator(painter, gap, *title);
    }
    // Only a frame of the whole screen has used every layout shown: a key's or the caret's own
    // leaves the lines of the other pages on screen undrawn.
    if ((QRegion(viewport()->rect()) - event->region()).isEmpty()) {
        m_layouts.frameDrawn();
        m_previewLayouts.frameDrawn();
    }
}

} // namespace morvane
