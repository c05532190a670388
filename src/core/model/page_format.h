// Named paper sizes the author can pick; any other size is "custom".
#pragma once

#include <QString>

namespace morvane {

// The order is the index.
enum class PageFormat { a4, letter, legal, sixByNine, custom };

inline constexpr int kPageFormatCount = 5;

QString pageFormatLabel(PageFormat format);
// Portrait size in millimetres; 0 x 0 for custom.
double pageFormatWidthMm(PageFormat format);
double pageFormatHeightMm(PageFormat format);
// The first named format within half a millimetre of both measures (no orientation swap: a
// landscape A4 is custom), else custom.
PageFormat pageFormatMatching(double widthMm, double heightMm);

} // namespace morvane
