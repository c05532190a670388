// Spelling of the open book: the book's own dictionary, the words it accepts besides (the cast's
// names), and the spell checking of the open chapter, which follows the page editor from chapter
// to chapter. Without a book nothing is checked.
#pragma once

#include "features/text_analysis/presentation/text_analysis_host.h"
#include "features/workspace/application/book_section.h"

namespace morvane {

class BookSectionContext;
class CompositeKnownWords;
class KnownWords;
class ProjectDictionary;

class SpellingSection : public BookSection
{
public:
    // `names` are accepted besides the dictionary's words (none: no others). `openEngine` opens
    // the spell engine off the window's thread; none for the installed Russian dictionary. It is
    // opened once the book is shown.
    SpellingSection(
        BookSectionContext &book, KnownWords *names, TextAnalysisHost::EngineOpener openEngine);

    // None without a book, or when the dictionary's file could not be reached.
    ProjectDictionary *dictionary() const { return m_dictionary; }
    CompositeKnownWords *knownWords() const { return m_knownWords; }
    TextAnalysisHost *host() const { return m_host; }

    void editorShown(VirtualizedDocumentEditor *editor) override;

private:
    BookSectionContext &m_book;
    ProjectDictionary *m_dictionary = nullptr;
    CompositeKnownWords *m_knownWords = nullptr;
    TextAnalysisHost *m_host = nullptr;
};

} // namespace morvane
