// Typesetting a book as a PDF document: the bytes of a whole export, or the same pages painted onto
// a printer. Both are called from a worker thread.
#pragma once

#include "features/pdf_export/domain/pdf_book.h"

#include <QByteArray>

class QPagedPaintDevice;

namespace morvane {

class PdfDocumentCodec
{
public:
    virtual ~PdfDocumentCodec() = default;

    // The whole book as PDF bytes, with the title and the author in the document's metadata.
    // Throws PdfExportException with a Russian message when it cannot be made.
    virtual QByteArray encode(const PdfBook &book) const = 0;

    // The same pages painted onto a device set to the book's paper, with no margins of its own,
    // working in points (72 dpi). Throws like encode(); when the program quits half-way, the
    // device's painting is left unended, so that a printer prints nothing of a book half set.
    virtual void paint(const PdfBook &book, QPagedPaintDevice &device) const = 0;
};

} // namespace morvane
