// How one run of a block looks in the PDF: its marks read as styles, and the link it carries when
// its target is a web or mail address. Colour, highlight and anchor marks are not printed.
#pragma once

#include "core/model/morvane_text_run.h"

#include <QString>

namespace morvane {

struct PdfRunLook
{
    enum class Shift { none, superscript, subscript };

    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    Shift shift = Shift::none;
    // Empty when the run links nowhere, or to an address a reader should not be sent to.
    QString link;

    bool isPlain() const
    {
        return !bold && !italic && !underline && !strikethrough && shift == Shift::none
            && link.isEmpty();
    }

    static PdfRunLook of(const MorvaneTextRun &run);
};

// The address itself when it is an http, https or mailto link; empty for anything else (a
// script, a local file, a malformed address).
QString pdfLinkTarget(const QString &address);

} // namespace morvane
