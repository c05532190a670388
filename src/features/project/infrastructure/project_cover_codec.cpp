#include "features/project/infrastructure/project_cover_codec.h"

#include "core/base/background.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtMath>

namespace morvane {
namespace {

QString unreadablePictureMessage()
{
    return QStringLiteral("Не удалось прочитать изображение. Подойдут PNG, JPEG, WebP или GIF.");
}

// Only the formats the author is told about: other readers (SVG, TIFF, ...) stay out of reach of
// a picked file.
bool isAcceptedFormat(const QByteArray &format)
{
    return format == "png" || format == "jpeg" || format == "jpg" || format == "webp"
        || format == "gif";
}

QImage decodeFirstFrame(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // EXIF orientation, so that a phone photo is not a sideways cover.
    reader.setAutoTransform(true);
    if (!isAcceptedFormat(reader.format().toLower()))
        throw ProjectCoverException(unreadablePictureMessage());
    // A camera photo is many times the cover's size: decode it smaller (JPEG does this almost for
    // free) but with the short side still at least the cover's height, so that whichever 2:3
    // region is cut keeps the full 900 x 1350 pixels. This also keeps large photos under the
    // reader's memory limit.
    const QSize fullSize = reader.size();
    const int shortSide = qMin(fullSize.width(), fullSize.height());
    if (fullSize.isValid() && shortSide > 2 * ProjectCoverCodec::kCoverSize.height()) {
        const double scale = double(ProjectCoverCodec::kCoverSize.height()) / shortSide;
        reader.setScaledSize(
            QSize(qCeil(fullSize.width() * scale), qCeil(fullSize.height() * scale)));
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw ProjectCoverException(unreadablePictureMessage());
    return image;
}

QByteArray encodePng(const QImage &region, QSize size)
{
    const QImage scaled = region.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (scaled.size() != size || !scaled.save(&buffer, "PNG") || png.isEmpty())
        throw ProjectCoverException(QStringLiteral("Не удалось сохранить обложку."));
    return png;
}

} // namespace

QRectF ProjectCoverCodec::coverRegion(QSize pictureSize)
{
    const double w = pictureSize.width();
    const double h = pictureSize.height();
    if (w / h > 2.0 / 3.0) {
        const double width = h * 2.0 / 3.0;
        return QRectF((w - width) / 2.0, 0, width, h);
    }
    const double height = w * 1.5;
    return QRectF(0, (h - height) / 2.0, w, height);
}

EncodedProjectCover ProjectCoverCodec::encodeNow(const QByteArray &pictureBytes)
{
    const QImage picture = decodeFirstFrame(pictureBytes);
    // Whole pixels: the rounding moves the edge by less than a source pixel, invisible at the
    // stored sizes, and lets the smooth scaler average whole pixels when it shrinks.
    QRect region = coverRegion(picture.size()).toRect().intersected(picture.rect());
    if (region.isEmpty())
        region = picture.rect();
    const QImage cropped = picture.copy(region);
    return EncodedProjectCover { encodePng(cropped, kCoverSize),
        encodePng(cropped, kThumbnailSize) };
}

QFuture<EncodedProjectCover> ProjectCoverCodec::encode(QByteArray pictureBytes)
{
    return runWorker(QStringLiteral("morvane-cover-encode"),
        [bytes = std::move(pictureBytes)] { return encodeNow(bytes); });
}

} // namespace morvane
