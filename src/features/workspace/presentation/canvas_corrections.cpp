/*
 * Lays pending edits of one chapter over its text as card widgets. New inputs are measured at
 * once, while change signals from the edits or the editor are gathered into one delayed measure.
 * Measuring turns each edit that has a laid-out block into a placement, and changed placements
 * lead to rebuilding, which matches cards to placements by edit id. A card then breaks its text
 * into lines, settles its height and paints. Placements and line layout stay in unscaled pixels;
 * the scale enters when the card's geometry is set and when it paints.
 */
#include "features/workspace/presentation/canvas_corrections.h"

#include "core/ui/morvane_theme.h"
#include "features/editor/domain/correction_placement.h"
#include "features/edits/application/book_edits.h"
#include "features/workspace/application/rich_editor_session.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

const QColor kProposedGround(0xE3, 0xF3, 0xE9);
const QColor kStripGround(0xE8, 0xF1, 0xFF);
const QColor kStripInk(0x24, 0x5F, 0xC7);
// In unscaled pixels. Times the leading it gives the line height, 20.5 * 1.64 = 33.62, the same
// value as kMinimumHeight.
constexpr double kTextSize = 20.5;
constexpr double kLeading = 1.64;

QFont proposalFont()
{
    QFont font(QStringLiteral("Literata"));
    // Points for the pixel size at 96 dpi: 20.5 * 72 / 96 = 15.375.
    font.setPointSizeF(kTextSize * 72.0 / 96.0);
    font.setWeight(QFont::Medium);
    // Lines are broken at scale 1 but painted scaled; hinted advances could differ between the two
    // and push a line past the width.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

// Lays the whole text out at the card's width and keeps the first `maxLines` lines; when more
// would follow, the last one kept runs on to the end of the text and is cut with an ellipsis.
QList<CanvasCorrectionCard::Line> CanvasCorrectionCard::linesOf(
    const BookEditProjection &projection, double width, int maxLines)
{
    const QString text = projection.before + projection.inserted + projection.after;
    // Offsets into the joined text: 10 characters before and 5 inserted give 10 to 15.
    const int insertedStart = int(projection.before.size());
    const int insertedEnd = insertedStart + int(projection.inserted.size());
    const QFont font = proposalFont();
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's length is read, since it decides where the line
        // breaks and where the next one starts.
        line.setLineWidth(width);
        spans.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    const bool cut = spans.size() > maxLines;
    QList<Line> lines;
    for (int i = 0; i < std::min<int>(maxLines, int(spans.size())); ++i) {
        const int start = spans.at(i).first;
        const bool last = cut && i == maxLines - 1;
        const QString shown = last ? QFontMetricsF(font).elidedText(text.mid(start), Qt::ElideRight, width)
                                   : text.mid(start, spans.at(i).second);
        // Moves the inserted stretch into the line's own offsets. For a stretch 10 to 15, a line
        // of 12 characters starting at 8 gets 2 to 7, and a line starting at 20 gets 0 to 0, which
        // paints no ground.
        lines.append({ shown, std::clamp(insertedStart - start, 0, int(shown.size())),
            std::clamp(insertedEnd - start, 0, int(shown.size())) });
    }
    return lines;
}

CanvasCorrectionCard::CanvasCorrectionCard(QString editId, QWidget *parent)
    : QWidget(parent)
    , m_editId(std::move(editId))
{
    setObjectName(QStringLiteral("page-edit-") + m_editId);
}

void CanvasCorrectionCard::show(const CanvasCorrectionPlacement &placement, double width,
    double scale, const QColor &sheet, bool tappable)
{
    m_placement = placement;
    m_width = width;
    m_scale = scale;
    m_sheet = sheet;
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The height must be settled before returning, because rebuildCards() reads cardHeight() next
    // to set the geometry.
    layOut();
    update();
    QWidget::show();
}

void CanvasCorrectionCard::layOut()
{
    const double room = m_placement.room;
    m_lineHeight = kTextSize * kLeading;
    // A first pass without a limit only counts the lines, to learn whether the whole text fits.
    // With room 100, three lines need 100.86, so the text is cut; the strip takes 24 and floor(76
    // / 33.62) leaves 2 lines, a height of 2 * 33.62 + 24 = 91.24.
    const int all = int(linesOf(m_placement.projection, m_width, std::numeric_limits<int>::max()).size());
    m_truncated = all * m_lineHeight > room;
    m_maxLines = std::max(1, int(std::floor((room - (m_truncated ? kStripHeight : 0)) / m_lineHeight)));
    m_lines = linesOf(m_placement.projection, m_width, m_maxLines);
    const double text = m_lines.size() * m_lineHeight + (m_truncated ? kStripHeight : 0);
    // The card covers its block even when the new text is shorter. The lower bound is capped by
    // the room because std::clamp needs it no greater than the upper one: a block of 120 with room
    // 100 gives exactly 100.
    m_cardHeight = std::clamp(text, std::min(m_placement.height, room), room);
}

QStringList CanvasCorrectionCard::shownLines() const
{
    QStringList lines;
    for (const Line &line : m_lines)
        lines.append(line.text);
    return lines;
}

void CanvasCorrectionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(m_scale, m_scale);
    // Hides the original text under the card; everything else is painted over this ground.
    painter.fillRect(QRectF(0, 0, m_width, m_cardHeight), m_sheet);
    const QFont font = proposalFont();
    const QList<Line> &lines = m_lines;
    const QFontMetricsF metrics(font);
    // Centres the font's height in the taller line. A font height of 26 with an ascent of 20 puts
    // the baseline at (33.62 - 26) / 2 + 20 = 23.81 below the line's top.
    const double baselineShift = (m_lineHeight - metrics.height()) / 2 + metrics.ascent();
    for (int i = 0; i < lines.size(); ++i) {
        const Line &line = lines.at(i);
        const double top = i * m_lineHeight;
        if (line.insertedEnd > line.insertedStart) {
            const double from = metrics.horizontalAdvance(line.text.left(line.insertedStart));
            const double to = metrics.horizontalAdvance(line.text.left(line.insertedEnd));
            painter.fillRect(QRectF(from, top, to - from, m_lineHeight), kProposedGround);
        }
        painter.setFont(font);
        painter.setPen(theme::kInk);
        painter.drawText(QPointF(0, top + baselineShift), line.text);
    }
    if (m_truncated) {
        // Follows the last kept line directly, so on a card stretched to a taller block it does
        // not sit at the bottom edge.
        const QRectF strip(0, lines.size() * m_lineHeight, m_width, kStripHeight);
        painter.fillRect(strip, kStripGround);
        painter.fillRect(QRectF(strip.left(), strip.top(), strip.width(), 1), theme::kBorder);
        painter.setFont(theme::interfaceFont(10, QFont::Bold));
        painter.setPen(kStripInk);
        painter.drawText(strip.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, kContinued);
    }
}

void CanvasCorrectionCard::mousePressEvent(QMouseEvent *event)
{
    // The base class ignores the press, which lets it travel on to the host widget.
    if (event->button() != Qt::LeftButton || !m_tappable) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    emit tapped(m_editId, event->globalPosition().toPoint());
}

CanvasCorrections::CanvasCorrections(QWidget *host, BlockBox blockBox)
    : QObject(host)
    , m_host(host)
    , m_blockBox(std::move(blockBox))
{
}

CanvasCorrections::~CanvasCorrections()
{
    // The cards are children of the host, not of this object, so they would stay on the page if
    // only the corrections were dropped.
    qDeleteAll(m_cards);
}

void CanvasCorrections::setInputs(Inputs inputs)
{
    // Connections are switched only when the source itself changes, so repeated calls with the
    // same one do not stack them up.
    if (inputs.edits != m_inputs.edits) {
        disconnect(m_editsConnection);
        if (inputs.edits)
            m_editsConnection = connect(inputs.edits, &BookEdits::changed, this, &CanvasCorrections::scheduleMeasure);
    }
    if (inputs.session != m_inputs.session) {
        disconnect(m_sessionConnection);
        if (inputs.session)
            m_sessionConnection = connect(inputs.session, &DocumentEditorController::changed, this,
                &CanvasCorrections::scheduleMeasure);
    }
    m_inputs = std::move(inputs);
    measure();
    // measure() stops early when the placements are equal, yet the scale, origin, sheet colour or
    // tappable flag, which placements do not hold, may have changed.
    rebuildCards();
}

QList<CanvasCorrectionCard *> CanvasCorrections::cards() const
{
    return m_cards.values();
}

void CanvasCorrections::scheduleMeasure()
{
    // A burst of signals within one turn of the event loop ends in a single measure.
    if (m_measureScheduled)
        return;
    m_measureScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before measuring, so that a change signalled meanwhile can schedule another
        // pass.
        m_measureScheduled = false;
        measure();
    });
}

void CanvasCorrections::measure()
{
    QHash<QString, CanvasCorrectionPlacement> placements;
    // Without edits or a chapter the placements stay empty, which removes the cards shown so far.
    if (m_inputs.edits && !m_inputs.chapterId.isEmpty()) {
        for (const BookEdit &edit : m_inputs.edits->edits()) {
            if (edit.chapterId() != m_inputs.chapterId)
                continue;
            QString blockId = edit.anchorBlockId().value_or(QString());
            std::optional<EditAnchorSnapshot> snapshot;
            // An edit that names no block is located through the open editor, which also supplies
            // the block's text and the range for the projection.
            if (blockId.isEmpty() && m_inputs.session) {
                snapshot = m_inputs.session->editAnchorSnapshot(edit.id());
                if (snapshot)
                    blockId = snapshot->blockId;
            }
            // An edit whose block is unknown or not laid out gets no card in this pass; a later
            // measure can place it.
            const auto box = blockId.isEmpty() ? std::nullopt : m_blockBox(blockId);
            if (!box)
                continue;
            const auto bounds = CorrectionPlacement::forBlock(
                m_inputs.geometry, box->first, box->second, kMinimumHeight);
            if (!bounds)
                continue;
            placements.insert(edit.id(),
                { box->first, bounds->height(), bounds->available(),
                    BookEditProjection::fromSource(edit, snapshot ? snapshot->blockText : QString(),
                        snapshot ? snapshot->start : 0, snapshot ? snapshot->end : 0) });
        }
    }
    if (placements == m_placements)
        return;
    m_placements = std::move(placements);
    rebuildCards();
}

void CanvasCorrections::rebuildCards()
{
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (m_placements.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_cards.erase(it);
        }
    }
    const double scale = m_inputs.scale;
    for (auto it = m_placements.cbegin(); it != m_placements.cend(); ++it) {
        // The lookup inserts a null entry for a new id, and the reference lets the new card be
        // stored straight into it.
        CanvasCorrectionCard *&card = m_cards[it.key()];
        if (!card) {
            card = new CanvasCorrectionCard(it.key(), m_host);
            connect(card, &CanvasCorrectionCard::tapped, this, &CanvasCorrections::tapped);
        }
        // The card takes an unscaled width: a column of 900 at scale 1.5 is laid out at 600. A
        // block top of 200 then lies 300 below the column's origin.
        card->show(*it, m_inputs.columnWidth / scale, scale, m_inputs.sheet, m_inputs.tappable);
        const double top = m_inputs.columnOrigin.y() + it->top * scale;
        // Rounds outwards to whole pixels, so a fractional edge is not cut off.
        card->setGeometry(QRectF(m_inputs.columnOrigin.x(), top, m_inputs.columnWidth,
            card->cardHeight() * scale).toAlignedRect());
        card->raise();
    }
}

} // namespace morvane
