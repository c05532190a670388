// A chapter as a reading of the whole book first gets it: the bytes of its file, decoded only when
// its text is wanted. The bytes alone name the chapter's content, so what was remembered of that
// content (its pages) is found without the chapter being decoded. A repository without files
// hands the chapter decoded already.
#pragma once

#include "core/model/morvane_document.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvane {

class ChapterFile
{
public:
    // Decodes a chapter file's bytes; fails with the author's words when they are no chapter.
    using Decoder = MorvaneDocument (*)(const QString &chapterId, const QByteArray &bytes);

    static ChapterFile ofBytes(QString chapterId, QByteArray bytes, Decoder decoder)
    {
        ChapterFile file;
        file.m_chapterId = std::move(chapterId);
        file.m_bytes = std::move(bytes);
        file.m_decoder = decoder;
        return file;
    }
    static ChapterFile ofDocument(MorvaneDocument document)
    {
        ChapterFile file;
        file.m_chapterId = document.id();
        file.m_document = std::move(document);
        return file;
    }

    const QString &chapterId() const { return m_chapterId; }
    // True when the chapter came decoded, and has no bytes.
    bool isDecoded() const { return m_document.has_value(); }
    const QByteArray &bytes() const { return m_bytes; }
    // The chapter; decodes the bytes on every call, on the caller's thread.
    MorvaneDocument document() const
    {
        return m_document ? *m_document : m_decoder(m_chapterId, m_bytes);
    }

private:
    QString m_chapterId;
    QByteArray m_bytes;
    Decoder m_decoder = nullptr;
    std::optional<MorvaneDocument> m_document;
};

} // namespace morvane
