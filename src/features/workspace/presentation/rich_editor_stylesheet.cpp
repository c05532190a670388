/*
 * Turns the book's typography into block styles, and a stretch's attributions into a character
 * format. The class keeps no state, so the same arguments give the same look. forBlock fills in
 * the paragraph look from the three scaling functions, overrides parts of it for chapter labels
 * and first-level headings, and applies the zoom last.
 */
#include "features/workspace/presentation/rich_editor_stylesheet.h"

#include "core/ui/morvane_theme.h"
#include "features/workspace/application/rich_editor_session.h"

#include <QTextCharFormat>

#include <cmath>

namespace morvane {

namespace {

QColor argb(quint32 value)
{
    // fromRgba keeps the alpha in the top byte, which the tints below need: 0x338B6FC9 has an
    // alpha of 0x33, or 51 of 255.
    return QColor::fromRgba(value);
}

bool anyStartsWith(const QStringList &attributions, QStringView prefix)
{
    return std::any_of(attributions.begin(), attributions.end(),
        [prefix](const QString &name) { return name.startsWith(prefix); });
}

} // namespace

double RichEditorStylesheet::bodySize(const ManuscriptTypography &typography)
{
    return typography.fontSizePt() * 20.5 / 13.5;
}

double RichEditorStylesheet::bodyLineHeight(const ManuscriptTypography &typography)
{
    return typography.lineHeight() * 1.64 / 1.55;
}

double RichEditorStylesheet::paragraphGap(const ManuscriptTypography &typography)
{
    return typography.paragraphSpacingPt() * 22.0 / 9.0;
}

BlockTextStyle RichEditorStylesheet::forBlock(
    QStringView blockType, const ManuscriptTypography &typography, double zoom)
{
    const double size = bodySize(typography);
    BlockTextStyle style;
    style.family = QStringLiteral("Literata");
    style.pixelSize = size;
    style.weight = 500;
    style.colour = theme::kInk;
    style.lineHeight = bodyLineHeight(typography);
    style.letterSpacing = typography.letterSpacingEm() * size;
    style.bottomPadding = paragraphGap(typography);
    if (blockType == RichEditorSession::kChapterLabel) {
        style.family = QStringLiteral("Inter");
        style.pixelSize = size * 0.56;
        style.weight = 800;
        style.letterSpacing = 2.4;
        style.lineHeight = 1.2;
        style.colour = argb(0xFFB23A2F);
        style.bottomPadding = 14;
    } else if (blockType == RichEditorSession::kHeader1) {
        style.pixelSize = size * 2.33;
        style.weight = 600;
        style.letterSpacing = -1.0;
        style.lineHeight = 1.0;
        style.bottomPadding = 32;
    }
    // Scaling after the overrides lets the zoom reach their fixed numbers too: a label's gap of 14
    // becomes 21 at 1.5. The line height is a ratio to the type size, so scaling it as well would
    // count the zoom twice.
    style.pixelSize *= zoom;
    style.letterSpacing *= zoom;
    style.bottomPadding *= zoom;
    return style;
}

double RichEditorStylesheet::topPadding(const QHash<QString, double> &paddings, const QString &blockId)
{
    const auto found = paddings.constFind(blockId);
    // NaN is not below zero in any comparison, so it needs the finite test.
    if (found == paddings.cend() || !std::isfinite(*found) || *found < 0)
        return 0;
    return *found;
}

QTextCharFormat RichEditorStylesheet::inlineLook(const QStringList &attributions)
{
    QTextCharFormat look;
    // The order of these branches decides, not the order of the list: a note listed before an edit
    // still shows the edit.
    if (anyStartsWith(attributions, u"edit:")) {
        look.setBackground(argb(0x338B6FC9));
    } else if (anyStartsWith(attributions, u"note:")) {
        look.setBackground(argb(0x3DEFB960));
    } else if (anyStartsWith(attributions, u"transient-highlight:character:")) {
        look.setBackground(argb(0x2E58A6E7));
    } else if (anyStartsWith(attributions, u"transient-highlight:spelling:")) {
        look.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        look.setUnderlineColor(argb(0xFFD94B45));
    }
    return look;
}

} // namespace morvane
