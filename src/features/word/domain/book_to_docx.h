// The export half of the chapter mapping: the book's chapters, in order, as Word paragraphs.
#pragma once

#include "core/model/morvane_document.h"
#include "features/word/domain/docx_document.h"

namespace morvane {

class BookToDocx
{
public:
    // Every block of every chapter becomes one paragraph; each chapter after the first starts a
    // new page. Every numbered list after the first gets a numbering of its own, so that it
    // counts from 1 again.
    static DocxDocument encode(const QList<MorvaneDocument> &chapters, const QString &title);

    static DocxParagraph encodeBlock(const MorvaneBlock &block, bool forcePageBreak);
    static DocxRun encodeRun(const MorvaneTextRun &run);

    // The first numbering id given to a list that starts again (1 to 5 are the styles' own).
    static constexpr int kFirstRestartNumberingId = 6;
    // Word knows list levels 0 to 8.
    static constexpr int kMaxListLevel = 8;
};

} // namespace morvane
