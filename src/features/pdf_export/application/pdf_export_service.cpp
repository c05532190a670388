/*
 * Runs a book through the codec and the gateway in two different orders. Exporting typesets first,
 * on a worker, and hands the finished bytes to the gateway; printing hands the gateway a closure
 * that typesets later, once there is a device to paint on. Both closures own their book and share
 * the codec, so neither reaches back into the service.
 */
#include "features/pdf_export/application/pdf_export_service.h"

#include "core/base/background.h"
#include "core/base/future_coroutine.h"
#include "features/pdf_export/application/pdf_document_codec.h"
#include "features/pdf_export/application/pdf_output_gateway.h"
#include "features/pdf_export/domain/pdf_export_texts.h"
#include "features/pdf_export/domain/safe_pdf_file_name.h"

#include <QPagedPaintDevice>

namespace morvane {

namespace {

// printBook() is not a coroutine, so a throw there would leave the call itself; this puts the
// failure into the returned future instead.
QFuture<bool> refusal(const QString &message)
{
    return QtFuture::makeExceptionalFuture<bool>(
        std::make_exception_ptr(PdfExportException(message)));
}

} // namespace

PdfExportService::PdfExportService(std::shared_ptr<const PdfDocumentCodec> codec,
    std::shared_ptr<PdfOutputGateway> gateway, QObject *parent)
    : QObject(parent)
    , m_codec(std::move(codec))
    , m_gateway(std::move(gateway))
{ }

PdfExportService::~PdfExportService() = default;

QFuture<bool> PdfExportService::exportBook(PdfBook book)
{
    if (book.documents.isEmpty())
        throw PdfExportException(PdfExportTexts::noChapters());
    // The name has to be taken before the book is moved into the worker's closure below.
    const QString suggestedName = safePdfFileName(book.title) + QStringLiteral(".pdf");
    // Each future is bound before it is awaited: g++ 12 destroys the temporaries made inside a
    // co_await's operand (a lambda, an argument) twice, and what they hold with them.
    const QFuture<QByteArray> encoding = runWorker(QStringLiteral("pdf-export"),
        [codec = m_codec, book = std::move(book)] { return codec->encode(book); });
    // A failed encoding is thrown again here, so the gateway is never asked to save.
    QByteArray bytes = co_await awaitOn(this, encoding);
    const QFuture<bool> saving = m_gateway->save(std::move(bytes), suggestedName);
    const bool saved = co_await awaitOn(this, saving);
    co_return saved;
}

QFuture<bool> PdfExportService::printBook(PdfBook book)
{
    if (book.documents.isEmpty())
        return refusal(PdfExportTexts::noChapters());
    PdfPrintJob job;
    job.jobName = book.title.trimmed();
    job.fileName = safePdfFileName(book.title) + QStringLiteral(".pdf");
    job.pageWidthMm = book.pageSetup.widthMm();
    job.pageHeightMm = book.pageSetup.heightMm();
    // Moving the book comes last, after the title and the page size have been read from it.
    job.paint = [codec = m_codec, book = std::move(book)](
                    QPagedPaintDevice &device) { codec->paint(book, device); };
    return m_gateway->print(std::move(job));
}

} // namespace morvane
