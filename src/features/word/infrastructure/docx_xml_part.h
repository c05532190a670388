// One XML part of a Word package, read token by token as it inflates: no part is ever held whole.
// A part in any encoding XML allows is read as its text (DocxPartDecoder), and every limit holds
// on that text: the reader is handed only what the tag scanner has counted, always as UTF-8, and
// never follows a declaration of its own. What a file unfolds into is counted as it is read,
// never after: its text against the cap of its kind of part and of all the parts together, the
// elements of all the parts together as each opens, how deeply they nest, and each piece of text
// or markup as it grows, so that a small file of millions of empty elements, or of one text a
// quarter of a gigabyte long, is refused at the first element or the first piece past what a
// chapter can need. What each start tag carries is counted in its bytes before the XML reader
// holds it (DocxTagScanner), and the namespaces are resolved here, not by the reader. A comment,
// an instruction or a CDATA section is handed to the reader whole, as the scanner finds its end:
// the reader reads one that is still unfinished from its start again at every piece, so that one
// of megabytes would cost it the square of its length. A DTD or malformed XML ends the import as
// well; every refusal is a WordFormatException.
#pragma once

#include "core/io/zip_reader.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_namespace_scope.h"
#include "features/word/infrastructure/docx_part_decoder.h"
#include "features/word/infrastructure/docx_tag_scanner.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <atomic>
#include <functional>

namespace morvane {

class DocxChapterBudget;
class WordImportProgress;

// The text of all the parts of one file as it is read (in UTF-8); elements (and comments and
// processing instructions), attributes and namespace declarations (which are attributes too) read
// from them, and the checks the XML reader makes of each attribute against those before it in its
// tag. Each is held to its own limit, and all of them together, with the bytes inflated, to the
// work the reading may take (DocxPackageReader::kMaxWork): a count past its own limit is refused
// with its own message first.
class DocxMarkupBudget
{
public:
    // Bytes of a part as they are stored in the archive, as they are taken in to be inflated,
    // and as they inflate, in the part's own encoding.
    void addStored(qint64 bytes);
    void addInflated(qint64 bytes);
    // Character and entity references ("&lt;", "&#1071;") in text or attribute values.
    void addReferences(qint64 count);
    // Bytes of attribute values, which the XML reader goes through a character at a time.
    void addAttributeValue(qint64 bytes);
    void addText(qint64 bytes);
    void addElement();
    // An attribute or a declaration, with `before` others before it in its tag.
    void addAttribute(int before);
    void addNamespaceDeclaration();

    // The archive's bytes taken in go on to `progress` as well.
    void reportTo(WordImportProgress *progress) { m_progress = progress; }

    qint64 work() const { return m_work; }
    qint64 text() const { return m_text; }
    qint64 elements() const { return m_elements; }
    qint64 attributes() const { return m_attributes; }
    qint64 checks() const { return m_checks; }

    // What cost the reading most so far.
    word_messages::WordReadingCost costliest() const;

private:
    void addWork(qint64 work, word_messages::WordReadingCost kind);

    qint64 m_text = 0;
    qint64 m_elements = 0;
    qint64 m_attributes = 0;
    qint64 m_checks = 0;
    qint64 m_declarations = 0;
    qint64 m_work = 0;
    qint64 m_workOf[4] = {};
    WordImportProgress *m_progress = nullptr;
};

// How large one part may be: `declared` is its size in the archive, `cap` the most its text may
// take as it is read (in UTF-8), and `tooLarge` the refusal past that, which names the part.
struct DocxPartSize
{
    qint64 declared = 0;
    qint64 cap = 0;
    QString (*tooLarge)(qint64) = nullptr;
};

class DocxXmlPart
{
public:
    // `where` names the part in its refusals (word_messages::inPart). The part's text past its
    // cap is refused as it is read, and so is a part whose size in the
    // archive is more than its text may take in its encoding, once the first bytes tell it.
    // `text`, when given, is the chapter whose characters a piece of text may still become: a
    // piece longer than the text it could still hold is refused as it grows, and so is any piece
    // longer than the longest a chapter may hold. Once `stop` is set, or the program closes, the
    // next token or piece of the part ends the reading with WordImportCanceledException.
    DocxXmlPart(ZipReader::Stream input, QString where, DocxPartSize size, DocxMarkupBudget &markup,
        const DocxChapterBudget *text = nullptr, const std::atomic_bool *stop = nullptr);

    // The next start or end element; false at the end of the part.
    bool next();

    bool isStart() const { return m_reader.isStartElement(); }
    bool isEnd() const { return m_reader.isEndElement(); }
    // A WordprocessingML element of that local name (either namespace of the standard).
    bool is(QStringView local) const;
    QStringView localName() const { return m_reader.name(); }
    QStringView namespaceUri() const { return m_namespaces.elementUri(); }

    // A w: attribute of the current element; null when absent.
    QString attribute(QStringView local) const;
    QString plainAttribute(QStringView local) const;
    QString relationshipAttribute(QStringView local) const;

    // The text of the current element, its child elements' text included, handed to `piece` as
    // it is read; consumes the element.
    void readText(const std::function<void(QStringView)> &piece);
    QString elementText();

    // Consumes the current start element and everything inside it.
    void skip();

private:
    QXmlStreamReader::TokenType readToken();
    // Inflates the part until the reader can be handed more of it; fails at the part's end when
    // there is nothing more to hand.
    void feed();
    // Counts the bytes inflated, in code units of the part's encoding.
    void countInflated(qsizetype bytes);
    // Counts the next bytes of the text as read, against the part's size and the file's.
    void countRead(qsizetype bytes);
    void hand(const QByteArray &bytes);
    void checkStop() const;
    // The next start or end element, or with `text` also the next piece of text.
    bool advance(bool text);
    [[noreturn]] void fail();

    ZipReader::Stream m_input;
    DocxPartSize m_size;
    qint64 m_read = 0;
    // Bytes inflated, and what of them was counted.
    qint64 m_inflated = 0;
    qint64 m_inflatedCounted = 0;
    DocxPartDecoder m_decoder;
    // Reads names as they are written: the namespaces are resolved here, in constant time.
    QXmlStreamReader m_reader;
    DocxNamespaceScope m_namespaces;
    DocxTagScanner m_tags;
    QString m_where;
    DocxMarkupBudget &m_markup;
    const DocxChapterBudget *m_text;
    const std::atomic_bool *m_stop;
    int m_depth = 0;
    // Whether the current element is WordprocessingML's, asked of it once: the readers ask is()
    // a dozen times of every element.
    bool m_word = false;
    // Bytes handed to the XML reader since it last gave a token: the size of the piece it holds.
    qint64 m_pending = 0;
    // Bytes of the text handed to the reader, and those after them held back until the comment,
    // instruction or CDATA section they begin with ends.
    qint64 m_handed = 0;
    QByteArray m_held;
    QByteArray m_piece;
};

} // namespace morvane
