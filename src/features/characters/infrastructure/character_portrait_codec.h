// Turns a picture the author picked into a portrait: decodes it, cuts the framed square and
// renders it at 512 and at 96 pixels as PNG. Pictures too large to handle safely are refused
// before they are decoded. The work runs in a one-shot worker.
#pragma once

#include "core/base/morvane_exception.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QRectF>

namespace morvane {

// The codec's failures; the message is for the author.
class CharacterPortraitException : public MorvaneException
{
public:
    using MorvaneException::MorvaneException;
    // "CharacterPortraitException: " and the message.
    QString describe() const;
};

// The framed part of the picture, as fractions of its width and height; (0, 0, 1, 1) is all.
struct CharacterCropRegion
{
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;
};

struct EncodedCharacterPortrait
{
    QByteArray portrait; // PNG, 512 × 512
    QByteArray thumbnail; // PNG, 96 × 96
};

constexpr qint64 kMaxPortraitSourceBytes = 20LL * 1024 * 1024;
constexpr int kPortraitSide = 512;
constexpr int kThumbnailSide = 96;

// The whole file at `path`, refused (CharacterPortraitException) when it is larger than the
// limit, before it is read.
QByteArray readPortraitSource(const QString &path);

// The square of the picture, in its pixels, that a crop region gives.
QRectF portraitPixelSquare(const CharacterCropRegion &crop, int width, int height);

QFuture<QImage> decodeCharacterImage(const QByteArray &bytes);
QFuture<EncodedCharacterPortrait> encodeCharacterPortrait(
    const CharacterCropRegion &crop, const QByteArray &bytes);

} // namespace morvane
