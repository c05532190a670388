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
} // namespace icons

// The glyph `name` in `colour`, `size` logical pixels square at `devicePixelRatio`; a null pixmap
// when there is no such glyph.
QPixmap morvaneIconPixmap(
    const QString &name, const QColor &colour, int size, qreal devicePixelRatio = 1.0);

} // namespace morvane
