// What the import has made of a Word file so far: paragraphs, runs and characters, refused as soon
// as they pass what one chapter may hold, before the next piece is made.
#pragma once

#include "features/word/domain/docx_document.h"

#include <QtGlobal>

namespace morvane {

class DocxChapterBudget
{
public:
    void addBlocks(qint64 count);
    void addRuns(qint64 count);
    void addCharacters(qint64 count);
    void addParagraph(const DocxParagraph &paragraph);
    // A copy of content already read (a note shown at every reference to it) counts again.
    void addContent(const DocxContent &content);

    qint64 charactersLeft() const;

private:
    qint64 m_blocks = 0;
    qint64 m_runs = 0;
    qint64 m_characters = 0;
};

} // namespace morvane
