// Sets a whole book onto a paged device, page after page: the title page, then every chapter from
// a new page, blocks in order, the running head (the book's title) and the page number on every
// page but the title page. A block that fits on a page is never split: when the rest of the page
// is too short it starts the next one; a block taller than a page flows on line by line. Only the
// block being set is held in memory, so a long book costs no more than its longest paragraph.
#pragma once

#include "features/pdf_export/domain/pdf_book.h"
#include "features/pdf_export/infrastructure/pdf_typefaces.h"

class QPagedPaintDevice;

namespace morvane {

class PdfBookTypesetter
{
public:
    explicit PdfBookTypesetter(PdfTypefaces faces)
        : m_faces(std::move(faces))
    { }

    // What becomes of the device when the program quits half-way through the book.
    enum class AtQuit {
        // Its painting is ended: a document in memory is let go with it.
        ended,
        // Its painting is left open: a printer sends what it was given only when its painting
        // ends, and a book half set is never printed.
        leftOpen,
    };

    // `device` is already set to the book's paper with no margins and works in points (72 dpi).
    // Throws PdfExportException when the device cannot be painted on or does not finish, and
    // when the program starts to quit, at the next block.
    void typeset(
        const PdfBook &book, QPagedPaintDevice &device, AtQuit atQuit = AtQuit::ended) const;

private:
    PdfTypefaces m_faces;
};

} // namespace morvane
