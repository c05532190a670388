// Monochrome interface icons from the program's resources (":/icons/<name>.svg"), drawn in one
// colour at the size asked for, so that one glyph serves every state of a row or button.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace morvane {

// Glyph names in use across the application.
namespace icons {
inline const QString kBook = QStringLiteral("book");
inline const QString kChevronDown = QStringLiteral("chevron-down");
inline const QString kChevronUp = QStringLiteral("chevron-up");
inline const QString kHistory = QStringLiteral("history");
inline const QString kMilestone = QStringLiteral("milestone");
inline const QString kAlertCircle = QStringLiteral("alert-circle");
inline const QString kArrowRight = QStringLiteral("arrow-right");
inline const QString kCheckCircle = QStringLiteral("check-circle");
inline const QString kClose = QStringLiteral("close");
inline const QString kCopy = QStringLiteral("copy");
inline const QString kDownloadCircle = QStringLiteral("download-circle");
inline const QString kExternalLink = QStringLiteral("external-link");
inline const QString kFolder = QStringLiteral("folder");
inline const QString kImage = QStringLiteral("image");
inline const QString kPlus = QStringLiteral("plus");
inline const QString kRefresh = QStringLiteral("refresh");
} // namespace icons

// The glyph `name` in `colour`, `size` logical pixels square at `devicePixelRatio`; a null pixmap
// when there is no such glyph.
QPixmap morvaneIconPixmap(
    const QString &name, const QColor &colour, int size, qreal devicePixelRatio = 1.0);

} // namespace morvane
