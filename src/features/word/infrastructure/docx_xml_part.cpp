#include "features/word/infrastructure/docx_xml_part.h"

#include "core/base/worker_pools.h"
#include "features/word/application/word_import_progress.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_chapter_budget.h"
#include "features/word/infrastructure/docx_names.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_zip.h"

#include <algorithm>

namespace morvane {
namespace {

// What is inflated and handed to the XML reader at a time.
constexpr qsizetype kPieceBytes = qsizetype(64) << 10;
// A character takes at most four bytes of UTF-8.
constexpr qint64 kMaxBytesPerCharacter = 4;

bool isWordNamespace(QStringView ns)
{
    return ns == docx::kWordNs || ns == docx::kWordStrictNs;
}

} // namespace

void DocxMarkupBudget::addWork(qint64 work, word_messages::WordReadingCost kind)
{
    m_workOf[int(kind)] += work;
    if (m_work + work > DocxPackageReader::kMaxWork)
        throw WordFormatException(word_messages::tooCostlyToRead(costliest()));
    m_work += work;
}

word_messages::WordReadingCost DocxMarkupBudget::costliest() const
{
    return word_messages::WordReadingCost(
        std::max_element(std::begin(m_workOf), std::end(m_workOf)) - std::begin(m_workOf));
}

void DocxMarkupBudget::addStored(qint64 bytes)
{
    if (m_progress)
        m_progress->partsRead(bytes);
    addWork(bytes * DocxPackageReader::kWorkPerStoredByte, word_messages::WordReadingCost::packing);
}

void DocxMarkupBudget::addInflated(qint64 bytes)
{
    addWork(bytes * DocxPackageReader::kWorkPerByte, word_messages::WordReadingCost::text);
}

void DocxMarkupBudget::addReferences(qint64 count)
{
    addWork(count * DocxPackageReader::kWorkPerReference, word_messages::WordReadingCost::references);
}

void DocxMarkupBudget::addAttributeValue(qint64 bytes)
{
    addWork(bytes * DocxPackageReader::kWorkPerAttributeValueByte,
        word_messages::WordReadingCost::markup);
}

void DocxMarkupBudget::addText(qint64 bytes)
{
    m_text += bytes;
    if (m_text > DocxZip::kMaxPackageBytes)
        throw WordFormatException(word_messages::tooLarge());
    addWork(bytes * DocxPackageReader::kWorkPerByte, word_messages::WordReadingCost::text);
}

void DocxMarkupBudget::addElement()
{
    if (++m_elements > DocxPackageReader::kMaxElements)
        throw WordFormatException(word_messages::tooMuchMarkup(DocxPackageReader::kMaxElements));
    addWork(DocxPackageReader::kWorkPerElement, word_messages::WordReadingCost::markup);
}

void DocxMarkupBudget::addAttribute(int before)
{
    if (++m_attributes > DocxPackageReader::kMaxAttributes)
        throw WordFormatException(
            word_messages::tooManyAttributesInAll(DocxPackageReader::kMaxAttributes));
    m_checks += before;
    if (m_checks > DocxPackageReader::kMaxAttributeChecks)
        throw WordFormatException(word_messages::tooManyAttributesOnTags());
    addWork(DocxPackageReader::kWorkPerAttribute + before * DocxPackageReader::kWorkPerCheck,
        word_messages::WordReadingCost::markup);
}

void DocxMarkupBudget::addNamespaceDeclaration()
{
    if (++m_declarations > DocxPackageReader::kMaxNamespaceDeclarations)
        throw WordFormatException(
            word_messages::tooManyNamespacesInAll(DocxPackageReader::kMaxNamespaceDeclarations));
}

DocxXmlPart::DocxXmlPart(ZipReader::Stream input, QString where, DocxPartSize size,
    DocxMarkupBudget &markup, const DocxChapterBudget *text, const std::atomic_bool *stop)
    : m_input(std::move(input))
    , m_size(size)
    , m_decoder(where)
    , m_tags(markup)
    , m_where(std::move(where))
    , m_markup(markup)
    , m_text(text)
    , m_stop(stop)
    , m_piece(kPieceBytes, Qt::Uninitialized)
{
    // Counted as the archive's bytes are taken in, and left there once the import is: the
    // bytes of a deflate stream may inflate to nothing for as long as the file goes on.
    m_input.onStored([this](qint64 bytes) {
        checkStop();
        m_markup.addStored(bytes);
    });
    m_reader.setNamespaceProcessing(false);
    // Text handed over as text fixes the reader's encoding to UTF-8: it would follow the
    // declaration otherwise, and read in another encoding what the scanner counted.
    m_reader.addData(QString());
}

void DocxXmlPart::checkStop() const
{
    // Asked before every token and every piece: whatever the part holds (elements, comments,
    // instructions, text of any length), an import the author has left, or a closing program,
    // waits for no more than one of them.
    if ((m_stop && m_stop->load(std::memory_order_relaxed)) || workersClosing())
        throw WordImportCanceledException(word_messages::importCanceled());
}

QXmlStreamReader::TokenType DocxXmlPart::readToken()
{
    for (;;) {
        checkStop();
        const QXmlStreamReader::TokenType type = m_reader.readNext();
        if (type != QXmlStreamReader::Invalid
            || m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            m_pending = 0;
            return type;
        }
        feed();
    }
}

void DocxXmlPart::feed()
{
    for (;;) {
        const qsizetype got = m_input.read(m_piece.data(), m_piece.size());
        const bool end = got == 0;
        QByteArray text = m_decoder.utf8(QByteArrayView(m_piece.constData(), got), end);
        countInflated(got);
        countRead(text.size());
        m_tags.scan(text.constData(), text.size());
        // What the reader may take: everything but a comment, instruction or CDATA section
        // still open, and at the end everything, for the reader to find what is unfinished.
        const qint64 textFrom = m_handed + m_held.size();
        const qint64 upTo = end ? textFrom + text.size() : m_tags.unendedFrom();
        if (upTo < textFrom) {
            // The one still open began before this piece: it waits for its end whole.
            m_held += text;
        } else {
            // What was held goes on with this piece up to the one it leaves open, if any; a
            // piece that leaves none open goes on as it is, uncopied.
            QByteArray open = text.sliced(upTo - textFrom);
            text.truncate(upTo - textFrom);
            QByteArray now = m_held.isEmpty() ? std::move(text) : m_held.append(text);
            m_held = std::move(open);
            if (!now.isEmpty()) {
                hand(now);
                return;
            }
        }
        if (end)
            fail(); // the part ends inside its root element
        checkStop();
    }
}

void DocxXmlPart::countInflated(qsizetype bytes)
{
    // In code units of the part's encoding: a part in UTF-16 inflates twice the bytes of its
    // markup in UTF-8, and costs the inflating and the decoding no more for the characters of a
    // chapter than UTF-8 does. Bytes before the encoding is known count one each.
    m_inflated += bytes;
    const int unit = std::max(1, m_decoder.codeUnitBytes());
    const qint64 units = m_inflated / unit;
    if (units > m_inflatedCounted) {
        m_markup.addInflated(units - m_inflatedCounted);
        m_inflatedCounted = units;
    }
}

void DocxXmlPart::countRead(qsizetype bytes)
{
    if (m_read == 0 && bytes > 0) {
        // The first bytes told the encoding: a part larger than its text can be in it is refused
        // before the rest is inflated.
        const qint64 most = m_decoder.mostStoredBytesFor(m_size.cap);
        if (most >= 0 && m_size.declared > most)
            throw WordFormatException(m_size.tooLarge(m_size.cap));
    }
    m_read += bytes;
    if (m_read > m_size.cap)
        throw WordFormatException(m_size.tooLarge(m_size.cap));
    m_markup.addText(bytes);
}

void DocxXmlPart::hand(const QByteArray &bytes)
{
    // The XML reader holds a token whole until it ends: one that grows past what the chapter's
    // text could still take, or past the longest piece of text, is refused here as it grows.
    m_handed += bytes.size();
    m_pending += bytes.size();
    if (m_text && m_pending > kMaxBytesPerCharacter * m_text->charactersLeft() + kPieceBytes)
        throw WordFormatException(word_messages::tooMuchText(DocxPackageReader::kMaxCharacters));
    if (m_pending > kMaxBytesPerCharacter * DocxPackageReader::kMaxPieceCharacters + kPieceBytes)
        throw WordFormatException(
            word_messages::pieceTooLong(DocxPackageReader::kMaxPieceCharacters));
    m_reader.addData(bytes);
}

bool DocxXmlPart::next()
{
    return advance(false);
}

bool DocxXmlPart::advance(bool text)
{
    for (;;) {
        switch (readToken()) {
        case QXmlStreamReader::DTD:
            throw WordFormatException(word_messages::documentTypeDeclaration());
        case QXmlStreamReader::Invalid:
            fail();
        case QXmlStreamReader::EndDocument:
            return false;
        case QXmlStreamReader::StartElement:
            m_markup.addElement();
            // The attributes are looked through only while declarations the scanner counted
            // are still to come: nearly every element declares nothing.
            if (m_tags.declarations() > m_namespaces.declared()) {
                const QXmlStreamAttributes attributes = m_reader.attributes();
                m_namespaces.open(m_reader.prefix(), &attributes);
            } else {
                m_namespaces.open(m_reader.prefix(), nullptr);
            }
            m_word = m_namespaces.elementIsWord();
            // Checked here, as each element opens: the readers recurse once per level.
            if (++m_depth > DocxPackageReader::kMaxElementDepth)
                throw WordFormatException(word_messages::nestedTooDeeply());
            return true;
        case QXmlStreamReader::EndElement:
            m_namespaces.close();
            m_word = m_namespaces.elementIsWord();
            --m_depth;
            return true;
        case QXmlStreamReader::Characters:
            if (text)
                return true;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            m_markup.addElement();
            break;
        default:
            break;
        }
    }
}

bool DocxXmlPart::is(QStringView local) const
{
    return m_word && m_reader.name() == local;
}

QString DocxXmlPart::attribute(QStringView local) const
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == local && !attribute.prefix().isEmpty()
            && isWordNamespace(m_namespaces.uri(attribute.prefix())))
            return attribute.value().toString();
    }
    return {};
}

QString DocxXmlPart::plainAttribute(QStringView local) const
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == local && attribute.prefix().isEmpty())
            return attribute.value().toString();
    }
    return {};
}

QString DocxXmlPart::relationshipAttribute(QStringView local) const
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() != local || attribute.prefix().isEmpty())
            continue;
        const QStringView ns = m_namespaces.uri(attribute.prefix());
        if (ns == docx::kRelationshipsNs || ns == docx::kRelationshipsStrictNs)
            return attribute.value().toString();
    }
    return {};
}

void DocxXmlPart::readText(const std::function<void(QStringView)> &piece)
{
    for (int depth = 1; depth > 0 && advance(true);) {
        if (m_reader.isCharacters()) {
            if (m_reader.text().size() > DocxPackageReader::kMaxPieceCharacters)
                throw WordFormatException(
                    word_messages::pieceTooLong(DocxPackageReader::kMaxPieceCharacters));
            piece(m_reader.text());
            continue;
        }
        depth += isStart() ? 1 : -1;
    }
}

QString DocxXmlPart::elementText()
{
    QString text;
    readText([&text](QStringView piece) { text += piece; });
    return text;
}

void DocxXmlPart::skip()
{
    for (int depth = 1; depth > 0 && next();)
        depth += isStart() ? 1 : -1;
}

void DocxXmlPart::fail()
{
    throw WordFormatException(word_messages::damagedPart(m_where, m_reader.lineNumber()));
}

} // namespace morvane
