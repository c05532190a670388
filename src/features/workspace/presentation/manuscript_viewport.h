// The scrolling frame of the paper canvas: the manuscript scaled to the chosen page width and
// centred with air around it, scrolled to a page on request, reporting the page in view and
// keeping the caret away from the edges.
#pragma once

#include "features/workspace/presentation/paginated_manuscript.h"

#include <QScrollArea>
#include <QTimer>

class QVariantAnimation;

namespace morvane {

class DocumentScrollbar;

class ManuscriptViewport : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kPadSide = 56;
    static constexpr int kPadTop = 48;
    static constexpr int kPadBottom = 116;
    static constexpr int kScrollMs = 260;
    static constexpr int kCaretMs = 100;
    static constexpr int kCaretTopBand = 92;
    static constexpr int kCaretBottomBand = 88;
    static constexpr int kQuietMs = 180;

    // `inputs.scale` and `inputs.caretRect` are the viewport's own.
    ManuscriptViewport(RichEditorSession &session, PaginatedManuscriptInputs inputs,
        QWidget *parent = nullptr);
    ~ManuscriptViewport() override;

    void setInputs(PaginatedManuscriptInputs inputs);
    PaginatedManuscript *manuscript() const { return m_manuscript; }
    double scale() const { return m_scale; }
    // The scroll offset at which a 1-based page's sheet comes to the top.
    int offsetOfPage(int page) const;
    // The 1-based page at a scroll offset.
    int pageAt(int offset) const;
    void setQuietInterval(int milliseconds) { m_quiet.setInterval(milliseconds); }

    void scrollToPage(int page);
    void keepCaretVisible(const QRect &globalCaret);

signals:
    void pagesChanged(int pageCount);
    void visiblePageChanged(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PaginatedManuscriptInputs withOwnParts(PaginatedManuscriptInputs inputs);
    void placeManuscript();
    void onScrolled(int offset);
    void pageCaret(int direction, bool select);
    void updateBand(bool scrolling);
    void animateTo(int offset, int milliseconds, const QEasingCurve &curve);

    double m_scale = 1;
    QWidget *m_content;
    PaginatedManuscript *m_manuscript;
    QVariantAnimation *m_animation;
    DocumentScrollbar *m_scrollbar;
    QTimer m_quiet;
    int m_lastPage = 1;
    int m_requestedPage = 0;
};

} // namespace morvane
