// One character in the characters section: avatar, name, role and, when the text names the
// character, how often.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {

class CharacterRow : public QWidget
{
    Q_OBJECT

public:
    CharacterRow(const BookCharacter &character, const std::optional<QByteArray> &thumbnail,
        qsizetype mentionCount, bool selected, std::function<void()> onTap,
        QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_selected;
    bool m_hovered = false;
};

} // namespace morvane
