/*
 * Produces the book's PDF in memory, or paints the same pages onto a device the caller supplies.
 * Both ways load the typefaces first and leave the pages to PdfBookTypesetter. Encoding also sets
 * up the paper, the resolution and the metadata, which must be in place before painting begins.
 * Failures surface as PdfExportException.
 */
#include "features/pdf_export/infrastructure/morvane_pdf_document_codec.h"

#include "features/pdf_export/domain/pdf_export_texts.h"
#include "features/pdf_export/infrastructure/pdf_book_typesetter.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QXmlStreamWriter>

namespace morvane {

namespace {

// Qt's writer has no field for the author; the document's XMP packet carries it, with the title.
QByteArray xmpMetadata(const QString &title, const QString &author)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeProcessingInstruction(QStringLiteral("xpacket"),
        QStringLiteral("begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\""));
    // Namespaces written before the first start element are declared on it, so the literal "rdf:"
    // names further down resolve to a declared prefix.
    writer.writeNamespace(QStringLiteral("adobe:ns:meta/"), QStringLiteral("x"));
    writer.writeNamespace(
        QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"), QStringLiteral("rdf"));
    writer.writeNamespace(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
    writer.writeNamespace(QStringLiteral("http://ns.adobe.com/xap/1.0/"), QStringLiteral("xmp"));
    writer.writeStartElement(QStringLiteral("adobe:ns:meta/"), QStringLiteral("xmpmeta"));
    writer.writeStartElement(
        QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"), QStringLiteral("RDF"));
    writer.writeStartElement(QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"),
        QStringLiteral("Description"));
    writer.writeAttribute(
        QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"), QStringLiteral("about"), {});
    writer.writeStartElement(
        QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("title"));
    writer.writeStartElement(QStringLiteral("rdf:Alt"));
    writer.writeStartElement(QStringLiteral("rdf:li"));
    writer.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("x-default"));
    writer.writeCharacters(title);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    // Without an author the whole creator element is left out, so no empty name is recorded.
    if (!author.isEmpty()) {
        writer.writeStartElement(
            QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("creator"));
        writer.writeStartElement(QStringLiteral("rdf:Seq"));
        writer.writeTextElement(QStringLiteral("rdf:li"), author);
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeTextElement(QStringLiteral("http://ns.adobe.com/xap/1.0/"),
        QStringLiteral("CreatorTool"), QStringLiteral("Morvane"));
    // Closes Description, RDF and xmpmeta, so that the closing processing instruction stands
    // outside the root element.
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end=\"w\""));
    return xml;
}

} // namespace

QByteArray MorvanePdfDocumentCodec::encode(const PdfBook &book) const
{
    // The fonts first: a missing one fails before anything is written.
    const PdfBookTypesetter typesetter(PdfTypefaces::load(m_loader));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer before the buffer it writes to is closed and the
        // bytes are looked at.
        QPdfWriter writer(&buffer);
        // At 72 dpi one device unit is one point, the unit the typesetter computes in.
        writer.setResolution(72);
        // ExactMatch keeps the book's own dimensions instead of snapping to a near standard size.
        // The margins are zero because the typesetter insets the text itself; margins here would
        // be added to its own.
        writer.setPageLayout(
            QPageLayout(QPageSize(QSizeF(book.pageSetup.widthMm(), book.pageSetup.heightMm()),
                            QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(book.title.trimmed());
        writer.setCreator(QStringLiteral("Morvane"));
        writer.setDocumentXmpMetadata(xmpMetadata(book.title.trimmed(), book.author.trimmed()));
        typesetter.typeset(book, writer);
    }
    buffer.close();
    if (bytes.isEmpty())
        throw PdfExportException(PdfExportTexts::pdfNotWritten());
    return bytes;
}

// The caller prepares the device: its paper, zero margins and 72 dpi are taken as given here. On
// quitting the painting is left open, unlike in encode, where ending it only completes bytes that
// the exception then discards.
void MorvanePdfDocumentCodec::paint(const PdfBook &book, QPagedPaintDevice &device) const
{
    PdfBookTypesetter(PdfTypefaces::load(m_loader))
        .typeset(book, device, PdfBookTypesetter::AtQuit::leftOpen);
}

} // namespace morvane
