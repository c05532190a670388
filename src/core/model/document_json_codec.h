// The stored form of a chapter: the JSON object of "content/documents/<id>.json", also what the
// history keeps in its snapshots. Writing is strict and complete, so a chapter read back from its
// own output is equal to the one written; reading is lenient: only the chapter id, the list of
// blocks and each block's id are required.
#pragma once

#include "core/base/morvane_exception.h"
#include "core/model/morvane_document.h"

#include <QByteArray>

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
    // Throws DocumentFormatException, also when the text is not JSON at all.
    static MorvaneDocument decodeText(const QByteArray &text);
};

} // namespace morvane
