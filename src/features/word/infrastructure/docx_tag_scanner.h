// What the start tags of one XML part of a Word package carry, counted in the bytes on their way
// to the XML reader, before it holds a tag. The reader checks each attribute of a tag, namespace
// declarations included, against every one before it: a start tag of 80,000 attributes keeps it
// busy for seconds, though the file is a few hundred kilobytes. So a tag is refused at the first
// attribute or declaration past its limit, and one that grows past its size as it grows; every
// attribute, and the checks the reader makes of it, count towards the markup of the whole file as
// well. Comments, instructions and CDATA sections are held to their sizes as they grow, and where
// one still open at the end of the bytes began is told, for the reader to be handed it whole: the
// reader reads one left unfinished from its start again at every piece it is handed. A document
// type declaration is refused at its "<!D". Everything else (text, end tags) is passed over as
// quickly as memchr finds its end, its references ("&lt;") counted on the way: the reader pays
// for each, and for each byte of an attribute's value, far more than for a byte of plain text. The bytes are UTF-8: a part in another encoding is decoded
// before.
#pragma once

#include "features/word/infrastructure/docx_package_reader.h"

#include <QtGlobal>

namespace morvane {

class DocxMarkupBudget;

class DocxTagScanner
{
public:
    explicit DocxTagScanner(DocxMarkupBudget &markup);

    // The next bytes of the part, in order. Throws WordFormatException past a limit.
    void scan(const char *bytes, qsizetype size);
    // The namespace declarations of the tags scanned so far.
    qint64 declarations() const { return m_declarationsSeen; }
    // Where the comment, instruction or CDATA section that the bytes scanned so far leave open
    // began (the offset of its "<" in the part); the bytes scanned so far when none is open.
    qint64 unendedFrom() const;

private:
    enum class State : quint8 {
        text,
        open, // after "<"
        bang, // after "<!"
        bangDash, // after "<!-"
        comment,
        cdata,
        instruction,
        endTag,
        startTag,
        attributeValue,
    };

    void countAttribute();
    void growTag(qsizetype bytes);
    // Refuses the comment, instruction or CDATA section being read once it has run on to
    // `bytes` past its limit; asked of each as it grows, in the smallest of the limits first.
    void holdToLimit(qint64 bytes) const
    {
        if (bytes > DocxPackageReader::kMaxCommentBytes)
            refuseHeld(bytes);
    }
    void refuseHeld(qint64 bytes) const;

    DocxMarkupBudget &m_markup;
    State m_state = State::text;
    char m_quote = 0;
    // The two bytes before the current one, for "-->", "]]>" and "?>" split across pieces, and
    // how many bytes of the comment, section or instruction came so far.
    char m_before[2] = { 0, 0 };
    qint64 m_inside = 0;
    // The bytes scanned before the current piece, and the offset of the last "<".
    qint64 m_scanned = 0;
    qint64 m_opened = 0;

    // The start tag being read.
    qint64 m_tagBytes = 0;
    int m_attributes = 0;
    int m_declarations = 0;
    qint64 m_declarationsSeen = 0;
    // The beginning of the name being read ("xmlns" or "xmlns:…" declare a namespace), and
    // whether white space ended it.
    char m_name[6] = {};
    int m_nameLength = 0;
    bool m_nameEnded = false;
};

} // namespace morvane
