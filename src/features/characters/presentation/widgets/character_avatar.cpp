#include "features/characters/presentation/widgets/character_avatar.h"

#include "core/ui/morvane_theme.h"
#include "features/characters/presentation/widgets/character_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cstdlib>

namespace morvane {
namespace {

// Cuts at a grapheme boundary, so a letter with a combining accent or a surrogate pair stays whole
// where left(1) would split it.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1);
}

// FNV-1a over the UTF-16 units: the same on every run and every platform.
quint32 stableHash(const QString &text)
{
    // qHash is no substitute here: its seed can differ between runs, and the colours would change
    // with it. The unsigned product wraps by design.
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

QString characterInitials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Runs of blanks count as one separator: "anna  maria smith" gives three parts and the
    // initials "AM".
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.first().isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return firstGrapheme(parts.first()).toUpper();
    return (firstGrapheme(parts[0]) + firstGrapheme(parts[1])).toUpper();
}

QColor characterColour(const QString &id)
{
    // A hash of 10 with seven colours picks index 3. Resizing or reordering the palette recolours
    // existing characters.
    return characters::kAvatarPalette[stableHash(id) % characters::kAvatarPalette.size()];
}

CharacterAvatar::CharacterAvatar(const QString &name, const QString &id,
    const std::optional<QByteArray> &imageBytes, int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setCharacter(name, id);
    setImageBytes(imageBytes);
}

void CharacterAvatar::setCharacter(const QString &name, const QString &id)
{
    m_initials = characterInitials(name);
    m_colour = characterColour(id);
    update();
}

void CharacterAvatar::setImageBytes(const std::optional<QByteArray> &imageBytes)
{
    // Equal bytes skip both the decoding and the repaint.
    if (imageBytes == m_bytes)
        return;
    m_bytes = imageBytes;
    // Thumbnails are 96 px PNGs: decoding them here is quicker than a round trip to a worker,
    // and the initials stand in when the bytes are not a picture.
    m_image = imageBytes ? QImage::fromData(*imageBytes) : QImage();
    setObjectName(m_image.isNull() ? QString() : QStringLiteral("character-portrait"));
    update();
}

void CharacterAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    if (!m_image.isNull()) {
        QPainterPath circle;
        circle.addEllipse(box);
        painter.setClipPath(circle);
        // Cover the square: the shorter side fills it, the longer one is cut evenly.
        const QSizeF source = m_image.size();
        // A 96 x 64 image gives a side of 64 and a cut starting at (16, 0), so 16 px are lost on
        // the left and on the right.
        const double side = qMin(source.width(), source.height());
        const QRectF cut((source.width() - side) / 2, (source.height() - side) / 2, side, side);
        painter.drawImage(box, m_image, cut);
        return;
    }
    QColor tint = m_colour;
    // Only the copy is made faint; the initials are drawn in the full colour.
    tint.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(box);
    painter.setPen(m_colour);
    // The letters scale with the avatar: a size of 40 gives a font size of 15.2.
    painter.setFont(theme::interfaceFont(0.38 * m_size, QFont::Bold));
    painter.drawText(box, Qt::AlignCenter, m_initials);
}

} // namespace morvane
