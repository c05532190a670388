// Chapters and blocks for the Word tests, and a look inside a written package.
#pragma once

#include "core/model/morvane_document.h"
#include "features/word/infrastructure/docx_names.h"
#include "features/word/infrastructure/docx_zip.h"

#include <nlohmann/json.hpp>

namespace morvane::test {

inline MorvaneBlock block(const QString &id, MorvaneBlockType type, QList<MorvaneTextRun> runs,
    Json metadata = Json::object())
{
    return MorvaneBlock(id, type, std::move(runs), MorvaneMetadata(metadata));
}

inline MorvaneBlock text(const QString &id, const QString &words,
    MorvaneBlockType type = MorvaneBlockType::paragraph, Json metadata = Json::object())
{
    return block(id, type, { MorvaneTextRun(words) }, std::move(metadata));
}

inline MorvaneDocument chapter(const QString &id, QList<MorvaneBlock> blocks)
{
    return MorvaneDocument(id, id, std::move(blocks));
}

// One part of a package, or empty when it is missing.
inline QByteArray packagePart(const QByteArray &package, const QString &name)
{
    return DocxZip::read(package, { name }).value(name);
}

} // namespace morvane::test
