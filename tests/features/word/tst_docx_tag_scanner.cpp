// The counting of what start tags carry, however the bytes of a part are cut into pieces: a
// comment, a section of character data, an instruction or a value may end in the next piece, and
// what they hold is never taken for attributes. Comments, instructions and sections are held to
// their sizes, and the one still open at the end of a piece is told, for the reader to be handed
// it whole.
#include "docx_fixtures.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_tag_scanner.h"
#include "features/word/infrastructure/docx_xml_part.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

QByteArray attributes(int count, const QByteArray &name, const QByteArray &value)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " " + name + QByteArray::number(i) + "=\"" + value + "\"";
    return list;
}

// The refusal of `xml` scanned in pieces of `piece` bytes, or "accepted".
QString scanned(const QByteArray &xml, qsizetype piece)
{
    DocxMarkupBudget markup;
    DocxTagScanner scanner(markup);
    try {
        for (qsizetype at = 0; at < xml.size(); at += piece)
            scanner.scan(xml.constData() + at, std::min(piece, xml.size() - at));
    } catch (const WordFormatException &error) {
        return error.message();
    }
    return QStringLiteral("accepted");
}

} // namespace

class TestDocxTagScanner : public QObject
{
    Q_OBJECT

private slots:
    void countsTheSameInPiecesOfAnySize_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("outcome");

        using R = DocxPackageReader;
        // Everything that may hold an equals sign or a bracket without being a tag's attribute.
        const QByteArray signs = QByteArray(" a=\"1\" >").repeated(40);
        const QByteArray around = "<?xml version=\"1.0\"?><!--" + signs + " - - ->--><?pi " + signs
            + "?><d" + attributes(3, "v", "=>'") + " w='\">=\"'><![CDATA[" + signs + "]]]]><t>"
            + signs + "</t></d>";
        const QString accepted = QStringLiteral("accepted");
        QTest::newRow("attributes as allowed")
            << around + "<e" + attributes(R::kMaxTagAttributes, "a", "x") + "/>" << accepted;
        QTest::newRow("an attribute more")
            << around + "<e" + attributes(R::kMaxTagAttributes + 1, "a", "x") + "/>"
            << word_messages::tooManyAttributes(R::kMaxTagAttributes);
        // Declarations are named "xmlns" or "xmlns:" and a prefix; "xmlnsx" is an attribute.
        QTest::newRow("declarations as allowed, and attributes")
            << around + "<e xmlns=\"urn:d\"" + attributes(R::kMaxTagNamespaces - 1, "xmlns:n", "u")
                + attributes(R::kMaxTagAttributes, "xmlnsx", "u") + ">"
            << accepted;
        QTest::newRow("a declaration more") << around + "<e xmlns=\"urn:d\""
                + attributes(R::kMaxTagNamespaces, "xmlns:n", "u")
                + ">" << word_messages::tooManyNamespaces(R::kMaxTagNamespaces);
        QTest::newRow("declarations of one tag each")
            << around + ("<e" + attributes(R::kMaxTagNamespaces, "xmlns:n", "u") + ">").repeated(3)
            << accepted;
        // The XML reader checks each attribute against those before it in its tag: tags as busy
        // as allowed make as many checks in all as allowed, and a check more is refused.
        const qint64 perTag = qint64(R::kMaxTagAttributes) * (R::kMaxTagAttributes - 1) / 2;
        const QByteArray busy = "<e" + attributes(R::kMaxTagAttributes, "a", "x") + "/>";
        const QByteArray pair = "<e a=\"\" b=\"\"/>";
        const QByteArray allChecks = busy.repeated(R::kMaxAttributeChecks / perTag)
            + pair.repeated(R::kMaxAttributeChecks % perTag);
        QTest::newRow("as many checks as allowed") << allChecks << accepted;
        QTest::newRow("a check more")
            << allChecks + pair << word_messages::tooManyAttributesOnTags();
        QTest::newRow("a tag as long as allowed")
            << around + "<e v=\"" + QByteArray(R::kMaxTagBytes - 8, '=') + "\">" << accepted;
        QTest::newRow("a tag a byte longer")
            << around + "<e v=\"" + QByteArray(R::kMaxTagBytes - 7, '=') + "\">"
            << word_messages::tagTooLong(R::kMaxTagBytes);

        // From "<" to ">", as long as allowed and a byte longer; a dash, a bracket or a question
        // mark inside does not end them.
        for (const HeldMarkup &each : heldMarkup()) {
            QTest::addRow("%s as long as allowed", each.name)
                << around + each.of(each.limit, "- ] ? >") + "<e/>" << accepted;
            QTest::addRow("%s a byte longer", each.name)
                << around + each.of(each.limit + 1, "- ] ? >") + "<e/>" << each.refusal;
            QTest::addRow("%s that never ends", each.name)
                << around + each.open + QByteArray(each.limit, '-') << each.refusal;
        }
        // Refused as soon as it is seen: the reader would refuse it once it had read it whole.
        QTest::newRow("a document type declaration")
            << "<?xml version=\"1.0\"?><!DOCTYPE d [<!--" + QByteArray(1 << 20, 'x') + "-->]><d/>"
            << word_messages::documentTypeDeclaration();
    }

    void countsTheSameInPiecesOfAnySize()
    {
        QFETCH(QByteArray, xml);
        for (const qsizetype piece : { qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7),
                 qsizetype(64) << 10, xml.size() })
            QTEST(scanned(xml, piece), "outcome");
    }

    // Where the comment, instruction or section still open at the end of the bytes scanned
    // began, or the end of those bytes when none is: the reader is handed everything before it.
    void tellsWhereAnUnendedCommentBegan_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<qint64>("from");

        QTest::newRow("none open")
            << QByteArray("<d><!-- x --><?pi ?><![CDATA[x]]><e a=\"<!--\">") << qint64(45);
        QTest::newRow("a comment") << QByteArray("<d>текст<!-- <e/> - > ->") << qint64(13);
        QTest::newRow("an instruction") << QByteArray("<d><?pi <e/> > ?") << qint64(3);
        QTest::newRow("a CDATA section") << QByteArray("<d><![CDATA[ <e/> ]] > ]") << qint64(3);
        QTest::newRow("a comment not yet begun") << QByteArray("<d><!-") << qint64(6);
        QTest::newRow("an open tag") << QByteArray("<d><e a=\"<!--") << qint64(13);
    }

    void tellsWhereAnUnendedCommentBegan()
    {
        QFETCH(QByteArray, xml);
        for (const qsizetype piece : { qsizetype(1), qsizetype(2), qsizetype(3), xml.size() }) {
            DocxMarkupBudget markup;
            DocxTagScanner scanner(markup);
            for (qsizetype at = 0; at < xml.size(); at += piece)
                scanner.scan(xml.constData() + at, std::min(piece, xml.size() - at));
            QTEST(scanner.unendedFrom(), "from");
        }
    }
};

MORVANE_TEST(TestDocxTagScanner)
#include "tst_docx_tag_scanner.moc"
