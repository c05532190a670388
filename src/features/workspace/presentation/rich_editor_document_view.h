// The rich-text session's editor on screen: the chapter styled from the book's typography, with
// anchored stretches tinted, taps on note, edit and character anchors, the editor's context menu,
// Ctrl+A selecting the chapter's blocks and paste taking plain text only.
#pragma once

#include "core/model/manuscript_typography.h"

#include <QHash>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <utility>

class QUrl;

namespace morvane {

class RichEditorSession;
class RichEditorStyler;

struct RichEditorDocumentViewInputs
{
    using AnchorTap = std::function<void(const QString &id, const QPoint &globalPosition)>;

    // Selects the whole chapter; by default every block of the session in order.
    std::function<void()> selectAll;
    // The caret's rectangle in global coordinates, at most once per event-loop turn.
    std::function<void(const QRect &)> caretRect;
    AnchorTap openNote;
    AnchorTap openEdit;
    AnchorTap openCharacter;
    // Adds a note at the menu's position; without it the menu offers no note.
    std::function<void(const QPoint &globalPosition)> addNote;
    // Space above chosen blocks (page gaps); a negative or non-finite entry counts as none.
    QHash<QString, double> blockTopPaddings;
    ManuscriptTypography typography;
    // How much larger than the page's own size the text is shown (the canvas fits the page to
    // the chosen page width): type, leading and the gaps below blocks grow with it; the top
    // paddings are taken as given.
    double zoom = 1.0;
};

class RichEditorDocumentView : public QTextEdit
{
    Q_OBJECT

public:
    RichEditorDocumentView(RichEditorSession &session, RichEditorDocumentViewInputs inputs,
        QWidget *parent = nullptr);
    ~RichEditorDocumentView() override;

    void setInputs(RichEditorDocumentViewInputs inputs);
    RichEditorSession *session() const;
    // Alone the view keeps its text to a centred column with air above; on the paper canvas the
    // sheets give the margins and the paper, and the view is see-through.
    void setColumnMargins(bool shown);

    // Only web and mail links leave the application.
    static bool opensLink(const QUrl &url);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    struct Hit
    {
        QString blockId;
        int offset = -1; // the character under the point within the block
        int lineEnd = -1; // where the visual line holding it ends
        QStringList attributions;
    };
    Hit hitAt(const QPoint &viewportPosition) const;
    bool tapAnchors(const Hit &hit, const QPoint &globalPosition);
    bool hasAnchorAt(const Hit &hit) const;
    void editAsOneStep(const std::function<void()> &edit, bool typing);
    void selectWholeChapter();
    void followSession();
    void scheduleRestyle();
    void restyleBlocks();
    void scheduleCaretReport();
    void reportCaretRect();

    QPointer<RichEditorSession> m_session;
    RichEditorDocumentViewInputs m_inputs;
    RichEditorStyler *m_styler;
    bool m_restyleScheduled = false;
    bool m_restyling = false;
    bool m_caretReportScheduled = false;
    bool m_swallowRelease = false;
    bool m_columnMargins = true;
    // Where the last typed letters ended and how many undo steps there were then.
    std::optional<std::pair<int, int>> m_typingEnd;
};

} // namespace morvane
