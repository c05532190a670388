// Export of the whole book to one Word file and import of one Word file as a chapter: the two
// Word commands of the workspace. Encoding and decoding run in one-shot workers; the dialogs run
// on the calling (UI) thread.
//
// The workspace calls:
//   exportBook(chapters in book order, book title) -> QFuture<bool>: true when written, false when
//     the author cancelled the save dialog; fails with the Russian reason (no chapters, write
//     error). The caller saves the open chapter first and passes its live text.
//   importChapter(stop) -> QFuture<std::optional<MorvaneDocument>>: none when the author
//     cancelled; otherwise a complete new chapter (fresh id, title) for
//     BookSession::importChapter; fails with a WordFormatException whose message says why the
//     file was refused. The dialog runs on the calling thread; the file is read and decoded on
//     the worker. Setting `stop` (the book closes) leaves the reading at its next piece or
//     token, and so does the program's closing: the future then fails with
//     WordImportCanceledException. `progress`, when given, follows the reading and the decoding
//     for the window to show.
// Every failure's message is the error's text alone, for "Не удалось экспортировать Word: " or
// "Не удалось импортировать Word: ".
#pragma once

#include "core/model/morvane_document.h"

#include <QFuture>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class WordDocumentCodec;
class WordFileGateway;
class WordImportProgress;

class WordImportExportService : public QObject
{
    Q_OBJECT

public:
    // The service owns the codec and the gateway. `newDocumentId` is empty for the default
    // ("chapter-word-" + a fresh id suffix).
    WordImportExportService(std::unique_ptr<WordDocumentCodec> codec,
        std::unique_ptr<WordFileGateway> gateway, std::function<QString()> newDocumentId = {},
        QObject *parent = nullptr);
    ~WordImportExportService() override;

    QFuture<bool> exportBook(QList<MorvaneDocument> documents, QString title);
    QFuture<std::optional<MorvaneDocument>> importChapter(
        std::shared_ptr<const std::atomic_bool> stop = {},
        std::shared_ptr<WordImportProgress> progress = {});

    // "chapter-word-" + the time in microseconds in base 36 + "-" + a secure random number.
    static QString newDocumentId();
    // The file name without its folder and a final ".docx" (any case), trimmed; "Импорт из Word"
    // when nothing is left.
    static QString titleFromFileName(const QString &name);

private:
    std::shared_ptr<const WordDocumentCodec> m_codec;
    std::unique_ptr<WordFileGateway> m_gateway;
    std::function<QString()> m_newDocumentId;
};

} // namespace morvane
