#include "features/word/infrastructure/docx_part_decoder.h"

#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"

#include <QRegularExpression>

#include <utility>

namespace morvane {
namespace {

// How far into an ASCII-compatible part its XML declaration may end: a declaration is a line of a
// hundred bytes or so.
constexpr qsizetype kDeclarationBytes = 1024;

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

// The encoding an XML declaration at the start of `head` names: null without a declaration, empty
// when it names none. `complete` is false while the declaration may still end further on.
QString declaredEncoding(QByteArrayView head, bool &complete)
{
    const QByteArrayView opening("<?xml");
    complete = true;
    if (head.size() < opening.size()) {
        complete = !opening.startsWith(head);
        return {};
    }
    if (!head.startsWith(opening))
        return {};
    const qsizetype end = head.indexOf("?>");
    if (end < 0) {
        complete = head.size() >= kDeclarationBytes;
        return {};
    }
    static const QRegularExpression encoding(
        QStringLiteral(R"(\sencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._\-]*)\1)"));
    const QRegularExpressionMatch match
        = encoding.match(QString::fromLatin1(head.first(end).toByteArray()));
    return match.hasMatch() ? match.captured(2) : QStringLiteral("");
}

} // namespace

DocxPartDecoder::DocxPartDecoder(QString partName)
    : m_part(std::move(partName))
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
    bool complete = true;
    const QString declared
        = declaredEncoding(QByteArrayView(m_head).sliced(bom ? kUtf8Bom.size() : 0), complete);
    if (!complete && !end)
        return false;
    const std::optional<QStringConverter::Encoding> named = declared.isEmpty()
        ? std::optional(QStringConverter::Utf8)
        : QStringConverter::encodingForName(declared.toLatin1().constData());
    if (named == QStringConverter::Utf8)
        return true; // the XML reader decodes UTF-8 itself
    // These bytes are no UTF-16 or UTF-32, whatever the declaration says, and a byte order mark
    // of UTF-8 stands for UTF-8: decoded here, the XML reader never follows the declaration.
    if (bom || codeUnitOf(named.value_or(QStringConverter::System)) > 0) {
        m_decoder.emplace(QStringConverter::Utf8);
        m_encoding = QStringLiteral("UTF-8");
        return true;
    }
    m_encoding = declared;
    m_decoder.emplace(declared.toLatin1().constData());
    if (!m_decoder->isValid())
        throw WordFormatException(word_messages::unknownEncoding(m_part, declared));
    return true;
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
