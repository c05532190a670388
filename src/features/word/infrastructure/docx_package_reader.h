// Reads the text of a Word package written by any word processor into the intermediate document.
// The file is outside input: only the parts that carry text and its looks are inflated, within
// limits counted on what really inflates, and a part that declares a DTD is refused before a
// single entity could be expanded. Anything refused throws WordFormatException with the reason.
#pragma once

#include "features/word/domain/docx_document.h"
#include "features/word/infrastructure/docx_zip.h"

#include <QByteArray>

namespace morvane {

class DocxPackageReader
{
public:
    // Paragraphs and tables of the body in order: text inside content controls and inserted
    // (tracked) text is kept, deleted text is not; styles are ours by id, or by display name when
    // a localised word processor gave them other ids; a list paragraph's kind comes from the
    // number format of its list level.
    static DocxDocument read(const QByteArray &package, const DocxZipLimits &limits = {});
};

} // namespace morvane
