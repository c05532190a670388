// Monochrome interface icons from the program's resources (":/icons/<name>.svg"), drawn in one
// colour at the size asked for, so that one glyph serves every state of a row or button.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace morvane {

// Glyph names in use across the application.
namespace icons {
// Each value is the file stem that morvaneIconPixmap puts into the resource path: "book" is read
// from ":/icons/book.svg". The compiler does not check that the file exists; a wrong stem shows up
// only as a null pixmap, so a value and its resource must be renamed together.
inline const QString kBook = QStringLiteral("book");
// The two directions are separate files, because morvaneIconPixmap neither rotates nor mirrors a
// glyph.
inline const QString kChevronDown = QStringLiteral("chevron-down");
inline const QString kChevronUp = QStringLiteral("chevron-up");
inline const QString kHistory = QStringLiteral("history");
inline const QString kMilestone = QStringLiteral("milestone");
inline const QString kAlertCircle = QStringLiteral("alert-circle");
inline const QString kArrowRight = QStringLiteral("arrow-right");
// Tinting keeps only the coverage, so colours inside the SVG are lost. A shape within another
// stays visible only where the drawing leaves a transparent gap between them.
inline const QString kCheckCircle = QStringLiteral("check-circle");
// Glyphs are rendered into a square image, so a drawing with a square view box keeps its
// proportions.
inline const QString kClose = QStringLiteral("close");
inline const QString kCopy = QStringLiteral("copy");
// Resource paths are case-sensitive, so the value must match the file's lower-case, hyphenated
// spelling exactly.
inline const QString kDownloadCircle = QStringLiteral("download-circle");
inline const QString kExternalLink = QStringLiteral("external-link");
inline const QString kFolder = QStringLiteral("folder");
inline const QString kImage = QStringLiteral("image");
inline const QString kPlus = QStringLiteral("plus");
inline const QString kRefresh = QStringLiteral("refresh");
inline const QString kBold = QStringLiteral("bold");
inline const QString kItalic = QStringLiteral("italic");
inline const QString kStrikethrough = QStringLiteral("strikethrough");
inline const QString kListBulleted = QStringLiteral("list-bulleted");
inline const QString kListNumbered = QStringLiteral("list-numbered");
inline const QString kQuote = QStringLiteral("quote");
// Each alignment needs its own file, as do the other variants in this list.
inline const QString kAlignLeft = QStringLiteral("align-left");
inline const QString kAlignCenter = QStringLiteral("align-center");
inline const QString kAlignRight = QStringLiteral("align-right");
inline const QString kAlignJustify = QStringLiteral("align-justify");
inline const QString kGrip = QStringLiteral("grip");
inline const QString kMore = QStringLiteral("more");
inline const QString kEdit = QStringLiteral("edit");
inline const QString kArrowUp = QStringLiteral("arrow-up");
inline const QString kArrowDown = QStringLiteral("arrow-down");
inline const QString kTrash = QStringLiteral("trash");
inline const QString kWarning = QStringLiteral("warning");
inline const QString kPage = QStringLiteral("page");
inline const QString kNotes = QStringLiteral("notes");
inline const QString kChanges = QStringLiteral("changes");
inline const QString kRevert = QStringLiteral("revert");
inline const QString kCheck = QStringLiteral("check");
inline const QString kTask = QStringLiteral("task");
// The name may be the beginning of another one, such as "circle-slash": the cache key puts a
// separator after the name, so their pixmaps do not mix.
inline const QString kCircle = QStringLiteral("circle");
inline const QString kCircleSlash = QStringLiteral("circle-slash");
// A glyph of its own, not "book" and "plus" drawn over each other.
inline const QString kBookPlus = QStringLiteral("book-plus");
inline const QString kScissors = QStringLiteral("scissors");
inline const QString kClipboardPaste = QStringLiteral("clipboard-paste");
inline const QString kSelectAll = QStringLiteral("select-all");
inline const QString kHeading = QStringLiteral("heading");
inline const QString kAgent = QStringLiteral("agent");
inline const QString kStop = QStringLiteral("stop");
inline const QString kShield = QStringLiteral("shield");
inline const QString kShieldCheck = QStringLiteral("shield-check");
} // namespace icons

// The glyph `name` in `colour`, `size` logical pixels square at `devicePixelRatio`; a null pixmap
// when there is no such glyph.
QPixmap morvaneIconPixmap(
    const QString &name, const QColor &colour, int size, qreal devicePixelRatio = 1.0);

} // namespace morvane
