// The stored form of a chapter: the JSON object of "content/documents/<id>.json", also what the
// history keeps in its snapshots. Writing is strict and complete, so a chapter read back from its
// own output is equal to the one written; reading is lenient: only the chapter id, the list of
// blocks and each block's id are required.
#pragma once

#include "core/base/morvane_exception.h"
#include "core/base/work_progress.h"
#include "core/model/morvane_document.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace morvane {

// A stored chapter cannot be read; the message is the author's.
MORVANE_DECLARE_EXCEPTION(DocumentFormatException, MorvaneException)

class DocumentJsonCodec
{
public:
    static Json encode(const MorvaneDocument &document);
    static Json encodeBlock(const MorvaneBlock &block);

    // Throws DocumentFormatException.
    static MorvaneDocument decode(const Json &object);
    // One block object as encodeBlock() writes it (stored single blocks, the history's "before"
    // blocks). Throws DocumentFormatException when it has no id.
    static MorvaneBlock decodeBlock(const Json &object);

    // The file form: two-space indentation, Cyrillic as is, a trailing newline.
    static QByteArray encodeText(const MorvaneDocument &document);
    // The same text handed to `write` as it is made, in pieces of some `pieceBytes` (a block
    // longer than that comes whole), one after another; each block's characters are added to
    // `progress`, when given, as the piece that holds it is handed on.
    static constexpr qsizetype kTextPieceBytes = 1 << 20;
    static void encodeText(const MorvaneDocument &document,
        const std::function<void(QByteArrayView)> &write, qsizetype pieceBytes = kTextPieceBytes,
        WorkProgress *progress = nullptr);
    // Throws DocumentFormatException, also when the text is not JSON at all.
    static MorvaneDocument decodeText(const QByteArray &text);
    // The same read for a caller that tells its failures apart: none when the text is not a
    // JSON object, and then the parser's reason in `notJson` when it is not JSON at all; throws
    // DocumentFormatException when the object is no chapter. Holds the tree of one block at a
    // time beside the text and the chapter.
    static std::optional<MorvaneDocument> decodeStoredText(
        const QByteArray &text, QString *notJson = nullptr);
};

} // namespace morvane
