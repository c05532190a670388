/*
 * Joins the two halves of each direction: chapters are mapped to a document and then packed, and a
 * package is read in full before it is mapped to a chapter.
 */
#include "features/word/infrastructure/docx_word_document_codec.h"

#include "features/word/domain/book_to_docx.h"
#include "features/word/domain/docx_to_chapter.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_package_writer.h"

namespace morvane {

QByteArray DocxWordDocumentCodec::encode(
    const QList<MorvaneDocument> &chapters, const QString &title) const
{
    return DocxPackageWriter::write(BookToDocx::encode(chapters, title));
}

MorvaneDocument DocxWordDocumentCodec::decode(const QByteArray &bytes, const QString &documentId,
    const QString &fallbackTitle, const std::atomic_bool *stop, WordImportProgress *progress) const
{
    // Only the reading gets `stop` and `progress`; an exception it throws passes to the caller
    // before any mapping starts.
    return DocxToChapter::decode(
        DocxPackageReader::read(bytes, stop, nullptr, progress), documentId, fallbackTitle);
}

} // namespace morvane
