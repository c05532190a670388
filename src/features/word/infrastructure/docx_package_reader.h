// Reads the text of a Word package written by any word processor, its parts in any encoding XML
// allows, into the intermediate document. The file is outside input: only the parts that carry
// text and its looks are inflated, each as it is read and never held whole, within caps on what
// each kind of part declares and on what really inflates; a part that declares a DTD is refused
// before a single entity could be expanded. What the file unfolds into is counted as it is read,
// in every part, and refused at the first element, definition or piece of text past its limit: a
// file of a few kilobytes can hold millions of paragraphs, styles or empty elements, or elements
// nested beyond what the reading's stack holds. Anything refused throws WordFormatException with
// the reason, before the import has made anything of the file.
#pragma once

#include "features/word/domain/docx_document.h"
#include "features/word/infrastructure/docx_zip.h"

#include <QByteArray>

#include <atomic>

namespace morvane {

class DocxMarkupBudget;
class WordImportProgress;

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
    // One piece of text without markup (a text element): a word processor writes a paragraph's
    // text of one look as one piece, and no paragraph of a book holds a million characters. The
    // reading holds a piece whole until it ends, and long pieces cost more per character.
    static constexpr qint64 kMaxPieceCharacters = 1'000'000;

    // What one start tag may carry, far past what a word processor writes: its busiest tags are
    // shapes (an older writer's shape, or one kept for older readers, holds forty or more
    // attributes), the document's root some forty namespace declarations, and the largest, a
    // drawing's picture data kept for older readers, a few hundred kilobytes. The XML reader
    // checks each attribute of a tag, declarations included, against every one before it: a tag
    // of n attributes costs it n² / 2 checks, a fraction of a millisecond at these limits.
    static constexpr int kMaxTagAttributes = 512;
    static constexpr int kMaxTagNamespaces = 64;
    static constexpr qint64 kMaxTagBytes = 1'000'000;
    // Comments and processing instructions, from "<" to ">": word processors write none, or a
    // line naming the program that made the file. The XML reader is handed each whole and reads
    // it a character at a time, a millisecond at this size; from some 48 KB up, each also has it
    // take and give back memory from the system, and a text part of them costs twice as much.
    static constexpr qint64 kMaxCommentBytes = 32'768;
    // A CDATA section holds text without escapes, and a writer may hold a paragraph's text in
    // one: this is half a million Russian letters, a hundred times the longest paragraph a book
    // has, and a few tens of milliseconds of the reader's time.
    static constexpr qint64 kMaxCdataBytes = 1'000'000;
    // Those checks in all the tags of a file together. A real document makes a few for each
    // attribute; a file whose every tag carried hundreds would keep the reader for seconds. At
    // this limit they cost it some two thirds of a second, and a file of every tag at 32
    // attributes, as many as a file may hold, is still within it.
    static constexpr qint64 kMaxAttributeChecks = 135'000'000;

    // What reading a file may cost on the way to such a chapter, counted as it is read, so that
    // any file is read or refused within a few seconds. The longest chapter is written at its
    // heaviest by a desktop word processor that repeats the font, the size and the language on
    // every run and splits runs wherever the text was edited: ten million characters make a text
    // part of some 215 MB holding six and a half million elements and seven and a half million
    // attributes (Word's own markup, ids on every paragraph and run, takes a quarter of that).
    // Every count below holds that novel with room to spare, and a file at any one of them alone
    // is read.
    // Elements of all parts together (comments and processing instructions count as elements).
    static constexpr qint64 kMaxElements = 7'500'000;
    // Attributes of all parts together, namespace declarations included: the novel's text part
    // holds a little more than elements.
    static constexpr qint64 kMaxAttributes = 8'500'000;
    // Namespace declarations of all parts together: a part's root makes some forty, a picture
    // five or six more. The XML reader checks each against every other attribute of its tag.
    static constexpr qint64 kMaxNamespaceDeclarations = 100'000;
    // Styles of every type, and lists with the definitions they share: a template gathers a few
    // hundred; thousands come only from pasting between documents for years.
    static constexpr qint64 kMaxStyles = 10'000;
    static constexpr qint64 kMaxListDefinitions = 20'000;
    // A part's links to other parts and to the web: a long document with a link on every page has
    // a few thousand.
    static constexpr qint64 kMaxRelationships = 100'000;
    // What each kind of part may hold: the text and each part of notes; styles or lists, as much
    // as their definitions at their limits written at length; relationships and the document's
    // properties, far more than their few lines. Each is counted in the part's text as it is read
    // (in UTF-8), so that a document holds as much in whatever encoding its parts are stored:
    // in the archive a part may take what such a text takes in UTF-32 (DocxZip::storedBytesFor),
    // held before anything is inflated, and what it takes in its own encoding once its first
    // bytes tell it.
    static constexpr qint64 kMaxDocumentPartBytes = qint64(240) << 20;
    static constexpr qint64 kMaxStylesPartBytes = qint64(24) << 20;
    static constexpr qint64 kMaxRelationshipsPartBytes = qint64(16) << 20;
    static constexpr qint64 kMaxPropertiesPartBytes = qint64(1) << 20;

    // The counts above cost the reading together: a file at all of them at once would take it
    // far longer than the novel. So what the whole file costs is counted as one work, each thing
    // at what it costs the reading, measured as the reader's check of one attribute against
    // another: each byte of the archive as it is taken in to be inflated (a deflate stream can
    // hold blocks that inflate to nothing: a byte of the cheapest of them, the fixed codes', costs
    // the inflater as much as four checks), each code unit of a part's encoding as it inflates (a
    // byte of UTF-8, two of UTF-16, four of UTF-32: a writer that stores the novel in UTF-16 has
    // its markup take twice the bytes, and inflating and decoding them costs the reading little
    // more than the same novel in UTF-8) and each byte of its text as it is read, each byte of an
    // attribute's value, which the reader goes through a character at a time, each character or
    // entity reference, which costs it some forty times a byte of plain text, each element (a
    // comment or an instruction as well) as the tag scanner, the XML reader and the import go
    // through it, each attribute, and each check. The novel at the longest chapter costs some
    // 1,340 million, stored in UTF-16 some 1,350 million: a file may cost a twelfth more, and is
    // refused at the first thing past that, whichever of the counts brought it there. Measured
    // against the novel, nothing a file can hold costs the reading more than a third more for
    // its work than the novel does, so no file takes half as long again. A file at any one count
    // alone costs less.
    static constexpr qint64 kWorkPerStoredByte = 4;
    static constexpr qint64 kWorkPerByte = 1;
    static constexpr qint64 kWorkPerReference = 32;
    static constexpr qint64 kWorkPerAttributeValueByte = 1;
    static constexpr qint64 kWorkPerElement = 75;
    static constexpr qint64 kWorkPerAttribute = 40;
    static constexpr qint64 kWorkPerCheck = 1;
    static constexpr qint64 kMaxWork = 1'450'000'000;

    // Paragraphs and tables of the body in order: text inside content controls and inserted
    // (tracked) text is kept, deleted text is not; styles are ours by id, or by display name when
    // a localised word processor gave them other ids; a list paragraph's kind comes from the
    // number format of its list level. Once `stop` is set, or the program closes, the reading
    // ends at the next token or piece of whatever part it reads (an element, a comment, a piece
    // of text), with WordImportCanceledException.
    // What the reading cost is counted in `markup` when one is given (for whoever measures it);
    // what it has read of the archive goes to `progress` when one is given.
    static DocxDocument read(const QByteArray &package, const std::atomic_bool *stop = nullptr,
        DocxMarkupBudget *markup = nullptr, WordImportProgress *progress = nullptr);
};

} // namespace morvane
