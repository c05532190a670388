#include "features/word/infrastructure/docx_part_decoder.h"

#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace morvane {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

int codeUnitOf(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 0;
    }
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What the start of an ASCII-compatible part says of its encoding.
struct Declared
{
    // False while the declaration may still end further on.
    bool known = true;
    // Empty without a declaration, or when it names none.
    QString encoding;
};

Declared declaredEncoding(QByteArrayView head, bool end, const QString &part)
{
    // Only "<?xml" and white space open the declaration: "<?xml-stylesheet …?>" is an
    // instruction of its own, and what it names is no encoding of the part.
    const QByteArrayView opening("<?xml");
    if (head.size() <= opening.size())
        return { end || !opening.startsWith(head), {} };
    if (!head.startsWith(opening) || !isXmlSpace(head[opening.size()]))
        return {};
    // Where it ends is looked for in the same bytes however the part comes in pieces, so that
    // a part reads the same whole and piece by piece.
    const qsizetype close
        = head.first(std::min(head.size(), DocxPartDecoder::kMaxDeclarationBytes)).indexOf("?>");
    if (close < 0) {
        if (head.size() >= DocxPartDecoder::kMaxDeclarationBytes)
            throw WordFormatException(
                word_messages::declarationTooLong(part, DocxPartDecoder::kMaxDeclarationBytes));
        // A part that ends inside its declaration is damaged, as the XML reader finds.
        return { end, {} };
    }
    static const QRegularExpression encoding(
        QStringLiteral(R"(\sencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._\-]*)\1)"));
    const QRegularExpressionMatch match
        = encoding.match(QString::fromLatin1(head.first(close).toByteArray()));
    return { true, match.hasMatch() ? match.captured(2) : QString() };
}

} // namespace

DocxPartDecoder::DocxPartDecoder(QString where)
    : m_part(std::move(where))
    , m_encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless)
{ }

QByteArray DocxPartDecoder::utf8(QByteArrayView bytes, bool end)
{
    if (m_decided)
        return decode(bytes, end);
    m_head.append(bytes);
    if (!decide(end))
        return {};
    m_decided = true;
    return decode(std::exchange(m_head, {}), end);
}

bool DocxPartDecoder::decide(bool end)
{
    if (m_head.size() < 4 && !end)
        return false;
    // A byte order mark, or "<" written in two or four bytes, tells the encoding whatever the
    // declaration says.
    const std::optional<QStringConverter::Encoding> sniffed
        = QStringConverter::encodingForData(m_head, u'<');
    if (sniffed && *sniffed != QStringConverter::Utf8) {
        m_decoder.emplace(*sniffed);
        m_encoding = QString::fromLatin1(QStringConverter::nameForEncoding(*sniffed));
        m_unit = codeUnitOf(*sniffed);
        return true;
    }
    const bool bom = m_head.startsWith(kUtf8Bom);
    const Declared declared
        = declaredEncoding(QByteArrayView(m_head).sliced(bom ? kUtf8Bom.size() : 0), end, m_part);
    if (!declared.known)
        return false;
    const std::optional<QStringConverter::Encoding> named = declared.encoding.isEmpty()
        ? std::optional(QStringConverter::Utf8)
        : QStringConverter::encodingForName(declared.encoding.toLatin1().constData());
    // UTF-8 goes on as it is. So do bytes that are no UTF-16 or UTF-32, whatever the
    // declaration says, and those after a byte order mark of UTF-8, which stands for UTF-8.
    if (named == QStringConverter::Utf8 || bom
        || codeUnitOf(named.value_or(QStringConverter::System)) > 0) {
        m_asItIs = true;
        return true;
    }
    m_encoding = declared.encoding;
    m_decoder.emplace(declared.encoding.toLatin1().constData());
    if (!m_decoder->isValid())
        throw WordFormatException(word_messages::unknownEncoding(m_part, declared.encoding));
    return true;
}

qint64 DocxPartDecoder::mostStoredBytesFor(qint64 textBytes) const
{
    if (m_asItIs)
        return textBytes;
    // A character of UTF-16 or UTF-32 takes no fewer bytes in UTF-8 than it has code units.
    return m_unit > 0 ? m_unit * (textBytes + 1) : -1;
}

int DocxPartDecoder::codeUnitBytes() const
{
    if (!m_decided)
        return 0;
    return m_unit > 0 ? m_unit : 1;
}

QByteArray DocxPartDecoder::decode(QByteArrayView bytes, bool end)
{
    if (!m_decoder)
        return bytes.toByteArray();
    m_bytes += bytes.size();
    QString text = std::exchange(m_pending, {}) + (*m_decoder)(bytes);
    if (m_decoder->hasError() || (end && m_unit > 0 && m_bytes % m_unit != 0))
        refuse();
    // The two halves of a character beyond the basic plane may lie in two pieces.
    if (!end && !text.isEmpty() && text.back().isHighSurrogate()) {
        m_pending = text.back();
        text.chop(1);
    }
    QByteArray utf8 = m_encoder(text);
    if (m_encoder.hasError())
        refuse();
    return utf8;
}

void DocxPartDecoder::refuse() const
{
    throw WordFormatException(word_messages::undecodablePart(m_part, m_encoding));
}

} // namespace morvane
