/*
 * Reduces a block to a signature that can be compared with ==, and converts blocks to JSON text
 * and back.
 */
#include "features/workspace/domain/block_signature.h"

#include "core/model/document_json_codec.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace morvane {

BlockSignature blockSignature(const MorvaneBlock &block)
{
    BlockSignature signature{block.type(), {}};
    for (const MorvaneTextRun &run : block.runs()) {
        QStringList marks;
        for (const QString &mark : run.marks()) {
            if (!mark.startsWith(QLatin1String("note:")) && !mark.startsWith(QLatin1String("edit:")))
                marks.append(mark);
        }
        // Sorted, so that the same marks in another order give the same key.
        std::sort(marks.begin(), marks.end());
        const QString key = marks.join(QLatin1Char(','));
        // Neighbouring runs "ab" and "c" that differ only in a dropped anchor join into "abc"
        // here.
        if (!signature.runs.isEmpty() && signature.runs.last().second == key)
            signature.runs.last().first += run.text();
        else
            signature.runs.append({run.text(), key});
    }
    return signature;
}

QString encodeBlockJson(const MorvaneBlock &block)
{
    return QString::fromStdString(DocumentJsonCodec::encodeBlock(block).dump());
}

std::optional<MorvaneBlock> decodeBlockJson(const QString &text)
{
    // With exceptions off, malformed text yields a discarded value; the try below covers an
    // exception from decoding an object that did parse.
    const Json object = Json::parse(text.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    try {
        return DocumentJsonCodec::decodeBlock(object);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace morvane
