// Reads the text of a Word package written by any word processor into the intermediate document.
// The file is outside input: only the parts that carry text and its looks are inflated, within
// limits counted on what really inflates, and a part that declares a DTD is refused before a
// single entity could be expanded. What the text unfolds into is counted as it is read, and so is
// how deeply its elements nest: a file of a few kilobytes can hold millions of paragraphs, or
// elements nested beyond what the reading's stack holds. Anything refused throws
// WordFormatException with the reason, before the import has made anything of the file.
#pragma once

#include "features/word/domain/docx_document.h"
#include "features/word/infrastructure/docx_zip.h"

#include <QByteArray>

namespace morvane {

class DocxPackageReader
{
public:
    // A paragraph in a text box inside a table cell of another text box is some forty elements
    // deep; no document a person makes comes near this, and reading this deep takes a few hundred
    // kilobytes of stack.
    static constexpr int kMaxElementDepth = 256;
    // What one chapter may hold, far past any real chapter: a hundred thousand paragraphs are at
    // least six thousand pages, ten million characters three times the text of the longest
    // Russian novels, a quarter of a million runs a change of look every forty characters of it.
    // Paragraphs of table cells, table rows and tables each count as a paragraph; the cells' tabs
    // as characters and runs. A chapter at these limits still opens, pages and saves in the
    // program.
    static constexpr qint64 kMaxBlocks = 100'000;
    static constexpr qint64 kMaxCharacters = 10'000'000;
    static constexpr qint64 kMaxRuns = 250'000;

    // Paragraphs and tables of the body in order: text inside content controls and inserted
    // (tracked) text is kept, deleted text is not; styles are ours by id, or by display name when
    // a localised word processor gave them other ids; a list paragraph's kind comes from the
    // number format of its list level.
    static DocxDocument read(
        const QByteArray &package, const ZipReadLimits &limits = DocxZip::kLimits);
};

} // namespace morvane
