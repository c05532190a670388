// The formatting toolbar that floats above the text while a range is selected: heading, bold,
// italic, strike-through, the two lists, quote and the alignment menu, each run on the editing
// engine of the moment and followed by focus back in the text. Its shadows are painted by the
// widget it floats in (floatingCardShadows), which also fades it.
#pragma once

#include <QFrame>
#include <QPointer>

class QScrollArea;
class QToolButton;

namespace morvane {

class DocumentEditorController;

class FormattingToolbar : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 52;
    static constexpr int kButtonSize = 34;
    static constexpr int kSidePadding = 8;
    static constexpr int kRadius = 17;

    explicit FormattingToolbar(DocumentEditorController &controller, QWidget *parent = nullptr);

    // The width that shows every button without scrolling.
    int naturalWidth() const;
    QSize sizeHint() const override;
    QScrollArea *row() const { return m_row; }

    // The alignment menu under its button, as a press opens it.
    void openAlignmentMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *addButton(QWidget *row, const QString &label, const QString &icon);
    void run(void (DocumentEditorController::*action)());

    QPointer<DocumentEditorController> m_controller;
    QScrollArea *m_row;
    QWidget *m_content;
    QToolButton *m_alignment = nullptr;
};

} // namespace morvane
