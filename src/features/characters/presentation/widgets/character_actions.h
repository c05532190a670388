// The small actions of the character screens: a square icon button with a tooltip, the one-line
// (or few-line) text prompt and the delete confirmation, both as modal sheets over `context`.
#pragma once

#include <QAbstractButton>
#include <QFuture>

#include <functional>
#include <optional>

namespace morvane {

class CharacterIconAction : public QAbstractButton
{
    Q_OBJECT

public:
    CharacterIconAction(const QString &icon, const QString &label, std::function<void()> onTap,
        bool destructive = false, int iconSize = 15, QWidget *parent = nullptr);

    QSize sizeHint() const override { return { 28, 28 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_destructive;
    int m_iconSize;
};

struct CharacterTextPrompt
{
    QString title;
    QString fieldLabel;
    QString actionLabel;
    QString hint {};
    QString initialValue {};
    int maxLines = 1;
    std::optional<QString> subtitle {};
};

// The trimmed text, or none when the author cancels. The action is enabled only while the
// trimmed text is not empty.
QFuture<std::optional<QString>> promptForCharacterText(
    QWidget *context, const CharacterTextPrompt &prompt);

// True only when the author presses "Удалить".
QFuture<bool> confirmCharacterAction(QWidget *context, const QString &title);

} // namespace morvane
