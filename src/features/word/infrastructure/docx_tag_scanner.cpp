/*
 * Walks the bytes of an XML part as a state machine whose state lives in the members, so a piece
 * may end inside a tag, a value or a "-->" and the next one carries on from there. scan() charges
 * attributes, values and references to the shared DocxMarkupBudget and throws as soon as a limit
 * is passed. Pieces must come in order, each scanned before the XML reader gets it; unendedFrom(),
 * asked after a scan, tells DocxXmlPart how much it may hand on.
 */
#include "features/word/infrastructure/docx_tag_scanner.h"

#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_xml_part.h"

#include <cstring>

namespace morvane {
namespace {

const char *find(const char *from, const char *end, char wanted)
{
    return static_cast<const char *>(std::memchr(from, wanted, size_t(end - from)));
}

// The references ("&…;") that begin in [from, end).
qint64 references(const char *from, const char *end)
{
    qint64 count = 0;
    // Counted at the "&" alone, so a reference split across two pieces ("&l", then "t;") counts
    // once. An "&" as the last byte leaves an empty range, for which memchr gives null.
    for (const char *at = find(from, end, '&'); at; at = find(at + 1, end, '&'))
        ++count;
    return count;
}

} // namespace

DocxTagScanner::DocxTagScanner(DocxMarkupBudget &markup)
    : m_markup(markup)
{ }

void DocxTagScanner::scan(const char *bytes, qsizetype size)
{
    const char *at = bytes;
    const char *const end = bytes + size;
    const auto offsetOf = [&](const char *of) { return m_scanned + (of - bytes); };
    // The two bytes before `upTo`, from this piece or the one before.
    const auto before = [&](const char *upTo, int back) {
        // With `upTo` one byte into the piece, `back` 2 falls before its start and reads
        // m_before[2 - 2 + 1], the last byte of the piece before.
        return upTo - back >= bytes ? upTo[-back] : m_before[2 - back + int(upTo - bytes)];
    };
    const auto remember = [&](const char *upTo) {
        const char last = before(upTo, 1);
        m_before[0] = before(upTo, 2);
        // Written last: when `upTo` is one byte into the piece, the older of the two bytes still
        // stands in this slot, and the line above reads it from here.
        m_before[1] = last;
    };
    while (at < end) {
        switch (m_state) {
        case State::text: {
            const char *open = find(at, end, '<');
            m_markup.addReferences(references(at, open ? open : end));
            if (open) {
                // Kept as an offset in the part, not a pointer, since the piece may be gone before
                // the markup ends.
                m_opened = offsetOf(open);
                at = open + 1;
                m_state = State::open;
            } else {
                at = end;
            }
            break;
        }
        case State::open:
            if (*at == '!') {
                ++at;
                m_state = State::bang;
            } else if (*at == '?') {
                ++at;
                m_state = State::instruction;
                m_inside = 0;
            } else if (*at == '/') {
                ++at;
                m_state = State::endTag;
            } else {
                m_state = State::startTag;
                // The "<" is counted here, the rest by growTag(): `<a b="c">` comes to 1 + 5 + 2 +
                // 1 = 9 bytes.
                m_tagBytes = 1;
                m_attributes = 0;
                m_declarations = 0;
                m_nameLength = 0;
                m_nameEnded = false;
            }
            break;
        case State::bang:
            // A document type declaration is refused before the reader holds it: one with a
            // long comment or instruction inside would cost it what those cost outside, and
            // more. Anything else but a comment or a CDATA section is no XML, as the reader
            // says at once.
            if (*at == 'D')
                throw WordFormatException(word_messages::documentTypeDeclaration());
            // A byte that opens neither is left unread, for the text state to take. After "<!["
            // the "CDATA[" counts as inside the section.
            m_state = *at == '-' ? State::bangDash : *at == '[' ? State::cdata : State::text;
            if (m_state != State::text)
                ++at;
            m_inside = 0;
            break;
        case State::bangDash:
            m_state = *at == '-' ? State::comment : State::text;
            if (m_state == State::comment)
                ++at;
            m_inside = 0;
            break;
        case State::comment:
        case State::cdata:
        case State::instruction: {
            const char *close = find(at, end, '>');
            if (!close) {
                remember(end);
                m_inside += end - at;
                at = end;
                holdToLimit(offsetOf(end) - m_opened);
                break;
            }
            // Only what stands inside closes it: the dashes of "<!--" are not half of "-->".
            m_inside += close - at;
            // The count also keeps out bytes in m_before from ahead of the section: "<!-->" has 0
            // bytes inside and "<!--->" 1, so both stay open, while "<!---->" has 2 and closes.
            const bool closes = m_state == State::instruction
                ? m_inside >= 1 && before(close, 1) == '?'
                : m_inside >= 2 && before(close, 1) == before(close, 2)
                    && before(close, 1) == (m_state == State::comment ? '-' : ']');
            remember(close + 1);
            ++m_inside;
            at = close + 1;
            // Asked before the state goes back to text, because refuseHeld() tells the kind of
            // section by m_state. One that ends in this piece is held to its limit too.
            holdToLimit(offsetOf(at) - m_opened);
            if (closes)
                m_state = State::text;
            break;
        }
        case State::endTag:
            if (const char *close = find(at, end, '>')) {
                at = close + 1;
                m_state = State::text;
            } else {
                at = end;
            }
            break;
        case State::attributeValue: {
            const char *close = find(at, end, m_quote);
            const char *next = close ? close + 1 : end;
            m_markup.addAttributeValue(next - at);
            m_markup.addReferences(references(at, next));
            growTag(next - at);
            at = next;
            if (close) {
                m_state = State::startTag;
                m_nameEnded = true;
            }
            break;
        }
        case State::startTag: {
            const char *const from = at;
            for (; at < end && m_state == State::startTag; ++at) {
                const char c = *at;
                switch (c) {
                case '>':
                    m_state = State::text;
                    break;
                case '"':
                case '\'':
                    m_quote = c;
                    m_state = State::attributeValue;
                    break;
                case '=':
                    countAttribute();
                    m_nameLength = 0;
                    m_nameEnded = false;
                    break;
                case ' ':
                case '\t':
                case '\r':
                case '\n':
                    // Only marked as ended, not cleared: in `xmlns = "…"` the name must still be
                    // there when the "=" comes.
                    m_nameEnded = true;
                    break;
                case '/':
                    break;
                default:
                    if (m_nameEnded) {
                        m_nameLength = 0;
                        m_nameEnded = false;
                    }
                    // Only the first six bytes are kept, enough to tell "xmlns:", but the length
                    // counts on past them.
                    if (m_nameLength < int(sizeof(m_name)))
                        m_name[m_nameLength] = c;
                    ++m_nameLength;
                    break;
                }
            }
            growTag(at - from);
            break;
        }
        }
    }
    // Added only after the loop, as offsetOf() needs the offset at which this piece starts.
    m_scanned += size;
}

qint64 DocxTagScanner::unendedFrom() const
{
    const bool unended
        = m_state == State::comment || m_state == State::cdata || m_state == State::instruction;
    // A piece ending in "<!" leaves nothing open yet. If a comment follows, m_opened lies before
    // the next piece, which DocxXmlPart::feed() then holds back whole.
    return unended ? m_opened : m_scanned;
}

void DocxTagScanner::refuseHeld(qint64 bytes) const
{
    using Reader = DocxPackageReader;
    if (m_state == State::cdata) {
        if (bytes > Reader::kMaxCdataBytes)
            throw WordFormatException(word_messages::cdataTooLong(Reader::kMaxCdataBytes));
        // A CDATA section has a limit of its own, so passing the comment limit that led here does
        // not refuse it yet.
        return;
    }
    throw WordFormatException(m_state == State::comment
            ? word_messages::commentTooLong(Reader::kMaxCommentBytes)
            : word_messages::instructionTooLong(Reader::kMaxCommentBytes));
}

void DocxTagScanner::countAttribute()
{
    using Reader = DocxPackageReader;
    // "xmlns:" with nothing after it has length 6 and counts as a plain attribute.
    const bool declaration = (m_nameLength == 5 && std::memcmp(m_name, "xmlns", 5) == 0)
        || (m_nameLength > 6 && std::memcmp(m_name, "xmlns:", 6) == 0);
    // Taken before either count grows: the fourth attribute of a tag has 3 before it, and four of
    // them make 0 + 1 + 2 + 3 = 6 checks.
    const int before = m_attributes + m_declarations;
    if (declaration) {
        if (++m_declarations > Reader::kMaxTagNamespaces)
            throw WordFormatException(word_messages::tooManyNamespaces(Reader::kMaxTagNamespaces));
        // Never reset between tags: DocxXmlPart compares it with the declarations it has resolved
        // to know whether an element's attributes need looking through.
        ++m_declarationsSeen;
        m_markup.addNamespaceDeclaration();
    } else if (++m_attributes > Reader::kMaxTagAttributes) {
        throw WordFormatException(word_messages::tooManyAttributes(Reader::kMaxTagAttributes));
    }
    m_markup.addAttribute(before);
}

void DocxTagScanner::growTag(qsizetype bytes)
{
    m_tagBytes += bytes;
    if (m_tagBytes > DocxPackageReader::kMaxTagBytes)
        throw WordFormatException(word_messages::tagTooLong(DocxPackageReader::kMaxTagBytes));
}

} // namespace morvane
