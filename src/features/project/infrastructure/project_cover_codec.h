// Turns a picture the author picked into the two stored cover PNGs: the central 2:3 region of the
// picture at 900 x 1350 and at 240 x 360 pixels. Pure in-memory work, done off the UI thread.
#pragma once

#include "features/project/domain/project_cover_exception.h"

#include <QByteArray>
#include <QFuture>
#include <QRectF>
#include <QSize>

namespace morvane {

struct EncodedProjectCover
{
    QByteArray coverPng;
    QByteArray thumbnailPng;
};

class ProjectCoverCodec
{
public:
    static constexpr QSize kCoverSize { 900, 1350 };
    static constexpr QSize kThumbnailSize { 240, 360 };

    // The largest centred 2:3 region of a picture of that size, in its pixels.
    static QRectF coverRegion(QSize pictureSize);

    // Throws ProjectCoverException. Blocks: call encode() from the UI thread.
    static EncodedProjectCover encodeNow(const QByteArray &pictureBytes);
    // encodeNow() in the background worker "morvane-cover-encode"; result() rethrows its
    // ProjectCoverException.
    static QFuture<EncodedProjectCover> encode(QByteArray pictureBytes);
};

// The one entry point the settings sheet uses.
inline QFuture<EncodedProjectCover> encodeProjectCover(QByteArray pictureBytes)
{
    return ProjectCoverCodec::encode(std::move(pictureBytes));
}

} // namespace morvane
