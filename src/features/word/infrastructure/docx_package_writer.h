// Writes a Word package from the intermediate document: the parts, house styles, list numbering
// and relationships that Word and LibreOffice read. Nothing of the book model is known here.
#pragma once

#include "features/word/domain/docx_document.h"

#include <QByteArray>

namespace morvane {

class DocxPackageWriter
{
public:
    // The bytes of a ".docx" file. The document title is not written: the package has no
    // document-properties part.
    static QByteArray write(const DocxDocument &document);

    // Single parts, for the package and for tests that look inside it.
    static QByteArray documentXml(const DocxDocument &document);
    static QByteArray stylesXml();
    static QByteArray numberingXml(const DocxDocument &document);
};

} // namespace morvane
