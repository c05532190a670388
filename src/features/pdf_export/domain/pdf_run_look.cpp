/*
 * Turns a run's marks into the styles the PDF text layout applies, and lets a link through only
 * after its address has been checked and normalised.
 */
#include "features/pdf_export/domain/pdf_run_look.h"

#include "core/model/morvane_marks.h"

#include <QUrl>

namespace morvane {

PdfRunLook PdfRunLook::of(const MorvaneTextRun &run)
{
    PdfRunLook look;
    look.bold = run.hasMark(MorvaneMarks::kBold.toString());
    look.italic = run.hasMark(MorvaneMarks::kItalic.toString());
    look.underline = run.hasMark(MorvaneMarks::kUnderline.toString());
    look.strikethrough = run.hasMark(MorvaneMarks::kStrikethrough.toString());
    // Only one shift can hold: a run marked both ways is set as superscript.
    if (run.hasMark(MorvaneMarks::kSuperscript.toString()))
        look.shift = Shift::superscript;
    else if (run.hasMark(MorvaneMarks::kSubscript.toString()))
        look.shift = Shift::subscript;
    for (const QString &mark : run.marks()) {
        const std::optional<QString> address
            = MorvaneMarks::valueOf(mark, MorvaneMarks::kHyperlinkPrefix);
        // The first non-empty address decides. If it is refused, the link stays empty and later
        // hyperlink marks are not tried.
        if (address && !address->isEmpty()) {
            look.link = pdfLinkTarget(*address);
            break;
        }
    }
    return look;
}

QString pdfLinkTarget(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host, so its path is what must be there: "mailto:" alone gives an
    // empty result.
    if (scheme == u"mailto")
        return url.path().isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    return {};
}

} // namespace morvane
