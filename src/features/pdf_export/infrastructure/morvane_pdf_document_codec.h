// The book's PDF as Qt writes it: pages from the typesetter, the two typefaces read from the
// application's bundle and embedded, the title and the author in the document's metadata.
#pragma once

#include "features/pdf_export/application/pdf_document_codec.h"
#include "features/pdf_export/infrastructure/pdf_typefaces.h"

namespace morvane {

class MorvanePdfDocumentCodec : public PdfDocumentCodec
{
public:
    explicit MorvanePdfDocumentCodec(PdfAssetLoader loader = loadBundledAsset)
        : m_loader(std::move(loader))
    { }

    QByteArray encode(const PdfBook &book) const override;
    void paint(const PdfBook &book, QPagedPaintDevice &device) const override;

private:
    PdfAssetLoader m_loader;
};

} // namespace morvane
