// The form pieces of the character screens: a titled section, and a labelled text field that
// grows with its text and reports every change with the whole text.
#pragma once

#include <QTextEdit>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace morvane {

// Plain text only (pasted formatting is dropped), no scroll bars: it is as tall as its text, at
// least `minLines` lines.
class GrowingTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit GrowingTextEdit(int minLines, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_minLines;
};

class CharacterSheetField : public QWidget
{
    Q_OBJECT

public:
    CharacterSheetField(const QString &label, const QString &text, const QString &hint,
        std::function<void(const QString &)> onChanged, int minLines = 1,
        QWidget *parent = nullptr);

    QString text() const;
    // Replaces the text without reporting a change.
    void setText(const QString &text);
    GrowingTextEdit *editor() const { return m_editor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Box;
    GrowingTextEdit *m_editor;
    Box *m_box;
    std::function<void(const QString &)> m_onChanged;
    bool m_quiet = false;
};

// The title upper-cased in small grey capitals, an optional action at the right of its row, the
// children below.
class CharacterSheetSection : public QWidget
{
    Q_OBJECT

public:
    CharacterSheetSection(
        const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    void addWidget(QWidget *child);

private:
    QVBoxLayout *m_body;
};

} // namespace morvane
