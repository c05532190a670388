/*
 * Runs the two Word commands, export of a book and import of a chapter, and reports both through
 * futures. Export encodes on a worker and asks where to save afterwards; import asks for the file
 * first, then reads and decodes it on a worker. The worker's lambda shares ownership of the codec,
 * which therefore lives as long as the job needs it, while the gateway belongs to the service
 * alone.
 */
#include "features/word/application/word_import_export_service.h"

#include "core/base/background.h"
#include "core/base/future_coroutine.h"
#include "core/text/ids.h"
#include "core/text/white_space.h"
#include "features/pdf_export/domain/safe_pdf_file_name.h"
#include "features/word/application/word_document_codec.h"
#include "features/word/application/word_file_gateway.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"

#include <QPromise>

namespace morvane {
namespace {

// A future that is finished with `error` from the start, for a failure met before there is a
// worker.
template <typename T> QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

} // namespace

QString withWordFileExtension(const QString &path)
{
    return path.endsWith(QStringLiteral(".docx")) ? path : path + QStringLiteral(".docx");
}

WordImportExportService::WordImportExportService(std::unique_ptr<WordDocumentCodec> codec,
    std::unique_ptr<WordFileGateway> gateway, std::function<QString()> newDocumentId,
    QObject *parent)
    : QObject(parent)
    , m_codec(std::move(codec))
    , m_gateway(std::move(gateway))
    , m_newDocumentId(
          newDocumentId ? std::move(newDocumentId) : &WordImportExportService::newDocumentId)
{ }

// Defined here, where WordFileGateway is a complete type; the header just declares it, and
// unique_ptr needs the full type to delete it.
WordImportExportService::~WordImportExportService() = default;

QString WordImportExportService::newDocumentId()
{
    return newTypedId(u"chapter-word-");
}

QString WordImportExportService::titleFromFileName(const QString &name)
{
    // Without a separator both searches give -1, so the base starts at 0. "drafts/Part 2.DOCX" has
    // its slash at 6: the base is "Part 2.DOCX", and chopping 5 characters leaves "Part 2".
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QStringView base = QStringView(name).mid(slash + 1);
    if (base.endsWith(u".docx", Qt::CaseInsensitive))
        base.chop(5);
    const QStringView title = trimWhiteSpace(base);
    return title.isEmpty() ? word_messages::defaultImportTitle() : title.toString();
}

QFuture<bool> WordImportExportService::exportBook(QList<MorvaneDocument> documents, QString title)
{
    if (documents.isEmpty())
        throw WordExportException(word_messages::noChapters());
    const QString suggestedName = safePdfFileName(title) + QStringLiteral(".docx");
    // The worker's future is bound before it is awaited: g++ 12 destroys a lambda made inside a
    // co_await's operand twice, and the codec it holds with it.
    const QFuture<QByteArray> encoding = runWorker(QStringLiteral("word-export"),
        [codec = m_codec, documents, title] { return codec->encode(documents, title); });
    const QByteArray bytes = co_await awaitOn(this, encoding);
    // A failed encoding leaves through the co_await above, so no save dialog opens for it.
    co_return m_gateway->saveWordFile(bytes, suggestedName);
}

QFuture<std::optional<MorvaneDocument>> WordImportExportService::importChapter(
    std::shared_ptr<const std::atomic_bool> stop, std::shared_ptr<WordImportProgress> progress)
{
    std::optional<WordInputFile> file;
    try {
        file = m_gateway->pickWordFile();
    } catch (const MorvaneException &) {
        // importChapter is no coroutine, so the exception has to be put into a future by hand for
        // the caller to meet it like a worker's failure.
        return failedFuture<std::optional<MorvaneDocument>>(std::current_exception());
    }
    if (!file) {
        QPromise<std::optional<MorvaneDocument>> cancelled;
        cancelled.start();
        cancelled.addResult(std::nullopt);
        cancelled.finish();
        return cancelled.future();
    }
    // The file is read here too: the window goes on while a large one is read, and a quit stops
    // the reading.
    return runWorker(QStringLiteral("word-import"),
        [codec = m_codec, read = std::move(file->read), id = m_newDocumentId(),
            fallback = titleFromFileName(file->name), stop = std::move(stop),
            progress = std::move(progress)]() -> std::optional<MorvaneDocument> {
            // The lambda holds `stop` and `progress`, so the plain pointers stay valid for the
            // whole job; they are null when the caller gave none. read() has to return all the
            // bytes before decode() starts.
            return codec->decode(
                read(stop.get(), progress.get()), id, fallback, stop.get(), progress.get());
        });
}

} // namespace morvane
