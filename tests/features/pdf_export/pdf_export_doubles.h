// Stand-ins for the PDF codec and the output gateway, recording what the service asks of them.
#pragma once

#include "core/base/morvane_exception.h"
#include "features/pdf_export/application/pdf_document_codec.h"
#include "features/pdf_export/application/pdf_output_gateway.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace morvane::test {

// Counts every call of encode(), failed ones too, because the count goes up before the throw. Both
// methods are const, so what they record sits behind shared pointers, which copies of the codec
// share as well. The bytes are "%PDF " and the title, so a test can tell which book was encoded.
class RecordingPdfCodec : public PdfDocumentCodec
{
public:
    QByteArray encode(const PdfBook &book) const override
    {
        ++*encodes;
        if (failure)
            throw MorvaneException(*failure);
        return QByteArray("%PDF ") + book.title.toUtf8();
    }
    void paint(const PdfBook &book, QPagedPaintDevice &) const override
    {
        painted->append(book.title);
    }

    std::optional<QString> failure;
    std::shared_ptr<int> encodes = std::make_shared<int>(0);
    std::shared_ptr<QStringList> painted = std::make_shared<QStringList>();
};

// Records each request before answering with a ready future of `answer`, so a false answer still
// leaves its entry in the lists.
class RecordingPdfGateway : public PdfOutputGateway
{
public:
    QFuture<bool> save(QByteArray bytes, QString suggestedName) override
    {
        saved.append({ bytes, suggestedName });
        return QtFuture::makeReadyFuture(answer);
    }
    QFuture<bool> print(PdfPrintJob job) override
    {
        jobs.append(job);
        return QtFuture::makeReadyFuture(answer);
    }

    bool answer = true;
    QList<std::pair<QByteArray, QString>> saved;
    QList<PdfPrintJob> jobs;
};

} // namespace morvane::test
