// Lets QCOMPARE print chapter values when they differ: documents and blocks in their stored JSON
// form (compact), runs with their text, marks and metadata. Include it in a test that compares
// them.
#pragma once

#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"

#include <QByteArray>

namespace morvane {

inline char *toString(const MorvaneDocument &document)
{
    return qstrdup(json::toCompactText(DocumentJsonCodec::encode(document)).constData());
}

inline char *toString(const MorvaneBlock &block)
{
    return qstrdup(json::toCompactText(DocumentJsonCodec::encodeBlock(block)).constData());
}

inline char *toString(const MorvaneTextRun &run)
{
    const Json content
        = DocumentJsonCodec::encodeBlock(MorvaneBlock(QString(), {}, { run })).at("content").at(0);
    return qstrdup(json::toCompactText(content).constData());
}

} // namespace morvane
