// The import half of the chapter mapping: a Word document as one chapter of the book.
#pragma once

#include "core/model/morvane_document.h"
#include "features/word/domain/docx_document.h"

namespace morvane {

class DocxToChapter
{
public:
    // What is held twice over at most: 128 KiB of text. Longer stretches lay the blocks down no
    // closer and raise the import's own peak.
    static constexpr qsizetype kLetGoAfterCharacters = 1 << 16;

    // Every paragraph gives one block and every table row one paragraph block, with ids
    // documentId + "-block-" + n. The title is the file's own, else the first heading with text,
    // else `fallbackTitle`. A document without text gives one empty paragraph. The paragraphs
    // and tables of `document` are let go once the blocks made of them hold
    // kLetGoAfterCharacters, so that a chapter at the length limit is not held twice over, once
    // as read and once as decoded.
    static MorvaneDocument decode(
        DocxDocument document, const QString &documentId, const QString &fallbackTitle);

    static MorvaneBlock decodeParagraph(const DocxParagraph &paragraph, const QString &blockId);
    static MorvaneBlock decodeTableRow(const DocxTableRow &row, const QString &blockId);
    // Neighbouring runs with the same marks become one; never an empty list.
    static QList<MorvaneTextRun> decodeRuns(const QList<DocxRun> &runs);

    // After optional white space, the word "Глава" in any case, then white space or the end.
    static bool looksLikeChapterLabel(const QString &text);
};

} // namespace morvane
