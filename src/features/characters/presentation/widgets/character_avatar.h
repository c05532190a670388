// A character's round picture: the portrait when there is one, else the initials on a tint of the
// character's own colour. A portrait that cannot be decoded shows the initials.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

namespace morvane {

// "?" for a blank name; the first letter of one word; the first letters of the first two words.
QString characterInitials(const QString &name);
// One of the seven avatar colours, the same for the same id on every run.
QColor characterColour(const QString &id);

class CharacterAvatar : public QWidget
{
    Q_OBJECT

public:
    CharacterAvatar(const QString &name, const QString &id,
        const std::optional<QByteArray> &imageBytes, int size, QWidget *parent = nullptr);

    void setCharacter(const QString &name, const QString &id);
    void setImageBytes(const std::optional<QByteArray> &imageBytes);
    bool showsPortrait() const { return !m_image.isNull(); }
    const QString &initials() const { return m_initials; }

    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    QColor m_colour;
    std::optional<QByteArray> m_bytes;
    QImage m_image;
    int m_size;
};

} // namespace morvane
