// Where the author writes to the agent: the message field with its keys, the permission toggle
// with its panel, and the button that sends or stops.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;
class QToolButton;
class QPropertyAnimation;

namespace morvane {

// The message field: Enter sends, Control+Enter puts a line break in place of the selection
// (the keypad's Enter is left to the field); between 2 and 10 lines high.
class AgentMessageField : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit AgentMessageField(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
};

struct AgentComposerState
{
    bool canCompose = false;
    bool isRunning = false;
    bool questionPending = false;
    bool allowActionsWithoutConfirmation = false;
    bool operator==(const AgentComposerState &) const = default;
};

class AgentComposer : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(bool)> onAllowActionsChanged;
        std::function<void()> onSend;
        std::function<void()> onCancel;
    };

    explicit AgentComposer(Actions actions, QWidget *parent = nullptr);

    void setState(const AgentComposerState &state);
    // The keyboard comes back to the panel (a card whose button had it goes): the field takes
    // it, or while the field is closed the composer keeps it for the field.
    void takeKeyboard();
    AgentMessageField *field() const { return m_field; }
    bool permissionsOpen() const { return m_permissionsOpen; }
    // A stop button while the agent runs, unless a question waits and the field has text.
    bool showsStop() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void setPermissionsOpen(bool open);

    Actions m_actions;
    AgentComposerState m_state;
    bool m_permissionsOpen = false;
    // The composer holds the keyboard for the field while the field is closed.
    bool m_keepsFieldKeyboard = false;
    QWidget *m_permissions;
    QPropertyAnimation *m_slide;
    QCheckBox *m_autoApprove;
    AgentMessageField *m_field;
    QToolButton *m_permissionToggle;
    QPushButton *m_sendOrStop;
};

} // namespace morvane
