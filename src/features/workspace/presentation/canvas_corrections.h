// Pending corrections of the open chapter drawn over the text they would change: each as a card
// on the sheet's colour at its block, as tall as the block and no taller than its page allows,
// with the text before, the proposed text on green and the text after. A text longer than the
// card ends with an ellipsis and a strip pointing to the corrections panel.
#pragma once

#include "core/model/page_geometry.h"
#include "features/edits/domain/book_edit_projection.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/edits/application/book_edits.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {


// Where a correction is drawn, in unscaled pixels of the text column.
struct CanvasCorrectionPlacement
{
    double top = 0;
    double height = 0;
    // What is left of the page's text area below the block's top.
    double room = 0;
    BookEditProjection projection;

    bool operator==(const CanvasCorrectionPlacement &) const = default;
};

class CanvasCorrectionCard : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kContinued = QStringLiteral("Продолжение — в панели корректировок");
    static constexpr double kStripHeight = 24;

    CanvasCorrectionCard(QString editId, QWidget *parent);

    const QString &editId() const { return m_editId; }
    void show(const CanvasCorrectionPlacement &placement, double width, double scale,
        const QColor &sheet, bool tappable);
    bool isTruncated() const { return m_truncated; }
    // Unscaled.
    double cardHeight() const { return m_cardHeight; }
    // The lines shown, the last one ending with an ellipsis when the text is cut.
    QStringList shownLines() const;

signals:
    void tapped(const QString &editId, const QPoint &globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // One drawn line and where the proposed stretch lies in it.
    struct Line
    {
        QString text;
        int insertedStart = 0;
        int insertedEnd = 0;
    };
    static QList<Line> linesOf(const BookEditProjection &projection, double width, int maxLines);
    void layOut();

    QList<Line> m_lines;
    QString m_editId;
    CanvasCorrectionPlacement m_placement;
    double m_width = 0;
    double m_scale = 1;
    QColor m_sheet;
    bool m_tappable = false;
    bool m_truncated = false;
    int m_maxLines = 1;
    double m_lineHeight = 0;
    double m_cardHeight = 0;
};

class CanvasCorrections : public QObject
{
    Q_OBJECT

public:
    static constexpr double kMinimumHeight = 33.62;

    // A block's top and height in the text column, unscaled; none while it is not laid out.
    using BlockBox = std::function<std::optional<std::pair<double, double>>(const QString &blockId)>;

    struct Inputs
    {
        QPointer<BookEdits> edits;
        QString chapterId;
        QPointer<RichEditorSession> session;
        PageGeometry geometry;
        QColor sheet;
        double scale = 1;
        // The text column's corner in the host widget, and its width, scaled.
        QPointF columnOrigin;
        double columnWidth = 0;
        bool tappable = false;
    };

    CanvasCorrections(QWidget *host, BlockBox blockBox);
    ~CanvasCorrections() override;

    void setInputs(Inputs inputs);
    // Places the cards again from the current layout.
    void measure();
    const QHash<QString, CanvasCorrectionPlacement> &placements() const { return m_placements; }
    QList<CanvasCorrectionCard *> cards() const;

signals:
    void tapped(const QString &editId, const QPoint &globalPosition);

private:
    void scheduleMeasure();
    void rebuildCards();

    QWidget *m_host;
    BlockBox m_blockBox;
    Inputs m_inputs;
    QHash<QString, CanvasCorrectionPlacement> m_placements;
    QHash<QString, CanvasCorrectionCard *> m_cards;
    QMetaObject::Connection m_editsConnection;
    QMetaObject::Connection m_sessionConnection;
    bool m_measureScheduled = false;
};

} // namespace morvane
