/*
 * Reads a picked picture within a byte limit, decodes it, and renders a square part of it as two
 * PNG images. Decoding and encoding each run in a worker and start from the undecoded bytes, so
 * both pass the same size checks. The crop region becomes a pixel square only after decoding, when
 * the picture's width and height are known.
 */
#include "features/characters/infrastructure/character_portrait_codec.h"

#include "core/base/background.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace morvane {
namespace {

QString unreadableMessage()
{
    return QStringLiteral("Не удалось прочитать изображение. Подойдут PNG, JPEG, WebP или GIF.");
}

QString fileTooLargeMessage()
{
    return QStringLiteral("Файл изображения больше %1 МБ — выберите файл поменьше.")
        .arg(kMaxPortraitSourceBytes / (1024 * 1024));
}

QString tooManyPixelsMessage()
{
    return QStringLiteral("Изображение слишком большое по ширине и высоте — уменьшите его в "
                          "графическом редакторе или выберите другое.");
}

// Reads the header first, so that a picture whose pixels would not fit Qt's allocation limit is
// refused before anything of that size is allocated.
QImage decode(const QByteArray &bytes)
{
    // Checked here as well as in readPortraitSource, because the bytes may reach the decoder
    // without passing through that function.
    if (bytes.size() > kMaxPortraitSourceBytes)
        throw CharacterPortraitException(fileTooLargeMessage());
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Some pictures do not give their size before decoding; for those this check is skipped and
    // the read below decides.
    if (size.isValid()) {
        // The limit is in megabytes, and 0 means none. Four bytes are counted per pixel, in 64
        // bits so that large sides do not overflow: with a limit of 256, 8192 × 8192 just fits and
        // 8193 × 8192 is refused.
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        if (limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
            throw CharacterPortraitException(tooManyPixelsMessage());
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw CharacterPortraitException(unreadableMessage());
    return image;
}

QByteArray renderSquare(const QImage &source, const QRectF &square, int side)
{
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show through the transparent parts of
    // the source.
    target.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, side, side), source, square);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!target.save(&buffer, "PNG") || png.isEmpty())
        throw CharacterPortraitException(QStringLiteral("Не удалось сохранить изображение."));
    return png;
}

} // namespace

QString CharacterPortraitException::describe() const
{
    return QStringLiteral("CharacterPortraitException: ") + message();
}

QByteArray readPortraitSource(const QString &path)
{
    const QFileInfo info(path);
    // The size of a missing file is 0, so it passes here and is refused when opening fails.
    if (info.size() > kMaxPortraitSourceBytes)
        throw CharacterPortraitException(fileTooLargeMessage());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CharacterPortraitException(unreadableMessage());
    // Read no more than the limit allows, even if the file grew since it was measured.
    QByteArray bytes = file.read(kMaxPortraitSourceBytes + 1);
    // The one extra byte asked for tells a file of exactly the limit, which is accepted, from a
    // longer one.
    if (bytes.size() > kMaxPortraitSourceBytes)
        throw CharacterPortraitException(fileTooLargeMessage());
    if (file.error() != QFileDevice::NoError)
        throw CharacterPortraitException(unreadableMessage());
    return bytes;
}

QRectF portraitPixelSquare(const CharacterCropRegion &crop, int width, int height)
{
    const double w = width;
    const double h = height;
    // The whole picture means its centred square: 800 × 600 gives side 600 at (100, 0), where the
    // general path below would start at (0, 0).
    if (crop.left == 0 && crop.top == 0 && crop.width == 1 && crop.height == 1) {
        const double side = std::min(w, h);
        return QRectF((w - side) / 2, (h - side) / 2, side, side);
    }
    // The shorter side of the region wins. On 800 × 600, a region (0.9, 0, 0.5, 0.5) gives side
    // min(400, 300) = 300, and its left edge, 720, is pulled back to 500 so that the square stays
    // inside. Width and height must be at least 1, or the clamps below would get an upper bound
    // under the lower one; decode refuses smaller pictures.
    double side = std::min(crop.width * w, crop.height * h);
    side = std::max(1.0, std::min({ side, w, h }));
    const double left = std::clamp(crop.left * w, 0.0, w - side);
    const double top = std::clamp(crop.top * h, 0.0, h - side);
    return QRectF(left, top, side, side);
}

QFuture<QImage> decodeCharacterImage(const QByteArray &bytes)
{
    return runWorker(QStringLiteral("morvane-portrait-decode"), [bytes] { return decode(bytes); });
}

QFuture<EncodedCharacterPortrait> encodeCharacterPortrait(
    const CharacterCropRegion &crop, const QByteArray &bytes)
{
    return runWorker(QStringLiteral("morvane-portrait-encode"), [crop, bytes] {
        const QImage source = decode(bytes);
        const QRectF square = portraitPixelSquare(crop, source.width(), source.height());
        // Both sizes are cut from the full source, so the thumbnail is not a second scaling of the
        // portrait.
        return EncodedCharacterPortrait { renderSquare(source, square, kPortraitSide),
            renderSquare(source, square, kThumbnailSide) };
    });
}

} // namespace morvane
