// Turns the book into the bytes of a Word file and a Word file into one chapter. Stateless, and
// safe to call from a background worker.
#pragma once

#include "core/model/morvane_document.h"
#include "features/word/application/word_import_progress.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

namespace morvane {

class WordDocumentCodec
{
public:
    virtual ~WordDocumentCodec() = default;

    // The chapters in book order as one document. Throws WordExportException.
    virtual QByteArray encode(
        const QList<MorvaneDocument> &chapters, const QString &title) const = 0;
    // A chapter with id `documentId`; `fallbackTitle` when the file names no title and has no
    // heading. Throws WordFormatException with the reason the file is refused. Once `stop` is set,
    // or the program closes, the reading ends at its next token with
    // WordImportCanceledException. What it has read goes to `progress` (partsSized and
    // partsRead) when one is given.
    virtual MorvaneDocument decode(const QByteArray &bytes, const QString &documentId,
        const QString &fallbackTitle, const std::atomic_bool *stop = nullptr,
        WordImportProgress *progress = nullptr) const = 0;
};

} // namespace morvane
