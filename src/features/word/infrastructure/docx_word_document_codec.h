// The Word codec of the book: the chapter mapping over the DOCX package writer and reader.
#pragma once

#include "features/word/application/word_document_codec.h"

namespace morvane {

class DocxWordDocumentCodec final : public WordDocumentCodec
{
public:
    QByteArray encode(const QList<MorvaneDocument> &chapters, const QString &title) const override;
    MorvaneDocument decode(const QByteArray &bytes, const QString &documentId,
        const QString &fallbackTitle, const std::atomic_bool *stop = nullptr,
        WordImportProgress *progress = nullptr) const override;
};

} // namespace morvane
