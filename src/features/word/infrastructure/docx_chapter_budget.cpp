/*
 * Keeps running totals of blocks, runs and characters, and throws WordFormatException when one
 * passes its cap in DocxPackageReader. The reader adds pieces while it parses; addContent()
 * charges finished content again, passing each paragraph through addParagraph() and so through the
 * same three checks.
 */
#include "features/word/infrastructure/docx_chapter_budget.h"

#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_package_reader.h"

namespace morvane {

void DocxChapterBudget::addBlocks(qint64 count)
{
    // Added before the check, so a total equal to the cap still passes, and a refused count stays
    // in the total.
    m_blocks += count;
    if (m_blocks > DocxPackageReader::kMaxBlocks)
        throw WordFormatException(word_messages::tooManyParagraphs(DocxPackageReader::kMaxBlocks));
}

void DocxChapterBudget::addRuns(qint64 count)
{
    m_runs += count;
    if (m_runs > DocxPackageReader::kMaxRuns)
        throw WordFormatException(
            word_messages::tooManyFormattedPieces(DocxPackageReader::kMaxRuns));
}

void DocxChapterBudget::addCharacters(qint64 count)
{
    m_characters += count;
    if (m_characters > DocxPackageReader::kMaxCharacters)
        throw WordFormatException(word_messages::tooMuchText(DocxPackageReader::kMaxCharacters));
}

void DocxChapterBudget::addParagraph(const DocxParagraph &paragraph)
{
    addBlocks(1);
    addRuns(paragraph.runs.size());
    for (const DocxRun &run : paragraph.runs)
        addCharacters(run.text.size());
}

void DocxChapterBudget::addContent(const DocxContent &content)
{
    if (const auto *paragraph = std::get_if<DocxParagraph>(&content)) {
        addParagraph(*paragraph);
        return;
    }
    // One block for the table and one per row, with a run and a character per cell, as the reader
    // charges them: 2 rows of 3 cells cost 3 blocks, 6 runs and 6 characters before their
    // paragraphs.
    addBlocks(1);
    for (const DocxTableRow &row : std::get<DocxTable>(content).rows) {
        addBlocks(1);
        addRuns(row.cells.size());
        addCharacters(row.cells.size());
        for (const DocxTableCell &cell : row.cells) {
            for (const DocxParagraph &paragraph : cell.paragraphs)
                addParagraph(paragraph);
        }
    }
}

qint64 DocxChapterBudget::charactersLeft() const
{
    // A refused count leaves the total above the cap, hence the floor of 0.
    return std::max<qint64>(0, DocxPackageReader::kMaxCharacters - m_characters);
}

} // namespace morvane
