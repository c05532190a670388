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

    // References cost the XML reader far more than their bytes, and so does each byte of an
    // attribute's value: both are counted at that, in text and in values alike, however the
    // bytes come in pieces.
    void countsReferencesAndValuesInPiecesOfAnySize()
    {
        using R = DocxPackageReader;
        const QByteArray xml = "<d v=\"&lt;&amp;x\" w='&#1071;'>текст &lt; и &gt;<e a=\"\"/>&amp;</d>";
        const qint64 references = 6;
        const qint64 valueBytes = 20; // with their closing quotes
        const auto workIn = [&](qsizetype piece) {
            DocxMarkupBudget markup;
            DocxTagScanner scanner(markup);
            for (qsizetype at = 0; at < xml.size(); at += piece)
                scanner.scan(xml.constData() + at, std::min(piece, xml.size() - at));
            return markup.work();
        };
        const qint64 whole = workIn(xml.size());
        QCOMPARE(whole,
            references * R::kWorkPerReference + valueBytes * R::kWorkPerAttributeValueByte
                + 3 * R::kWorkPerAttribute + 1 * R::kWorkPerCheck);
        for (const qsizetype piece : { qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7) })
            QCOMPARE(workIn(piece), whole);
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

    // What the markup of a whole file holds is counted to each limit alone, with its own refusal
    // one past it, and all of it together to the work the reading may take: a file within every
    // limit that would still cost more than the longest novel is refused for its work, before it
    // has cost more.
    void theMarkupIsHeldToEachLimitAndToItsWorkTogether_data()
    {
        QTest::addColumn<qint64>("elements");
        QTest::addColumn<int>("perTag"); // attributes on each of those elements' tags
        QTest::addColumn<qint64>("attributes"); // in all, on as many tags as they fill
        QTest::addColumn<qint64>("inflated"); // bytes inflated, as many of text read
        QTest::addColumn<QString>("outcome");

        using R = DocxPackageReader;
        const QString accepted = QStringLiteral("accepted");
        QTest::newRow("as many elements as allowed")
            << R::kMaxElements << 0 << qint64(0) << qint64(0) << accepted;
        QTest::newRow("an element more") << R::kMaxElements + 1 << 0 << qint64(0) << qint64(0)
                                         << word_messages::tooMuchMarkup(R::kMaxElements);
        QTest::newRow("as many attributes as allowed")
            << qint64(0) << 30 << R::kMaxAttributes << qint64(0) << accepted;
        QTest::newRow("an attribute more")
            << qint64(0) << 30 << R::kMaxAttributes + 1 << qint64(0)
            << word_messages::tooManyAttributesInAll(R::kMaxAttributes);
        // Tags of as many attributes as a tag may carry make the checks.
        const qint64 perBusyTag = qint64(R::kMaxTagAttributes) * (R::kMaxTagAttributes - 1) / 2;
        const qint64 busyTags = R::kMaxAttributeChecks / perBusyTag;
        const int rest = int(R::kMaxAttributeChecks % perBusyTag);
        // The checks of n attributes are n(n - 1) / 2: a last tag of as many as fit.
        int last = 1;
        while (qint64(last + 1) * last / 2 <= rest)
            ++last;
        QTest::newRow("as many checks as allowed")
            << qint64(0) << R::kMaxTagAttributes << busyTags * R::kMaxTagAttributes + last
            << qint64(0) << accepted;
        QTest::newRow("a tag more of as many attributes as allowed")
            << qint64(0) << R::kMaxTagAttributes << (busyTags + 1) * R::kMaxTagAttributes
            << qint64(0) << word_messages::tooManyAttributesOnTags();
        QTest::newRow("a file as large as allowed")
            << qint64(0) << 0 << qint64(0) << DocxZip::kMaxPackageBytes << accepted;
        QTest::newRow("a byte more") << qint64(0) << 0 << qint64(0) << DocxZip::kMaxPackageBytes + 1
                                     << word_messages::tooLarge();

        // The work alone: bytes that inflate into no text cost as much as those that do.
        const QString tooCostly
            = word_messages::tooCostlyToRead(word_messages::WordReadingCost::text);
        QTest::newRow("all the work allowed")
            << qint64(0) << 0 << qint64(0) << -R::kMaxWork << accepted;
        QTest::newRow("a unit of work more")
            << qint64(0) << 0 << qint64(0) << -(R::kMaxWork + 1) << tooCostly;
        // Each limit is within the work: a file at one of them, in the bytes it takes, is read.
        QTest::newRow("as many empty elements as allowed")
            << R::kMaxElements << 0 << qint64(0) << 6 * R::kMaxElements << accepted;
        QTest::newRow("as many attributes as allowed, 30 on a tag")
            << qint64(0) << 30 << R::kMaxAttributes << 7 * R::kMaxAttributes << accepted;
        // The longest novel, written at its heaviest: six and a half million elements of a little
        // more attributes, in 225 MB.
        QTest::newRow("a novel of ten million characters")
            << qint64(6'500'000) << 2 << qint64(7'400'000) << qint64(225'000'000) << accepted;
        // Each count holds that novel with room to spare, and all of them at once, the text part
        // full, are still within the work.
        QTest::newRow("elements, attributes and the text part at their limits at once")
            << R::kMaxElements << 2 << R::kMaxAttributes << R::kMaxDocumentPartBytes << accepted;
    }

    void theMarkupIsHeldToEachLimitAndToItsWorkTogether()
    {
        QFETCH(qint64, elements);
        QFETCH(int, perTag);
        QFETCH(qint64, attributes);
        QFETCH(qint64, inflated);

        using R = DocxPackageReader;
        DocxMarkupBudget markup;
        QString outcome = QStringLiteral("accepted");
        // The bytes first, then the tags: elements, each with up to `perTag` attributes, and any
        // attributes left on tags of their own; as the reader meets them in a file of those.
        try {
            if (inflated < 0) {
                markup.addInflated(-inflated);
            } else {
                markup.addInflated(inflated);
                markup.addText(inflated);
            }
            qint64 left = attributes;
            for (qint64 e = 0; e < elements || left > 0; ++e) {
                if (e < elements)
                    markup.addElement();
                for (int before = 0; before < perTag && left > 0; ++before, --left)
                    markup.addAttribute(before);
            }
        } catch (const WordFormatException &error) {
            outcome = error.message();
        }
        QTEST(outcome, "outcome");
        // Never more work than allowed counted, and none of the counts past its limit, when
        // the work refused the file.
        QVERIFY(markup.work() <= R::kMaxWork);
        using Cost = word_messages::WordReadingCost;
        bool costly = false;
        for (const Cost cost : { Cost::packing, Cost::text, Cost::markup, Cost::references })
            costly = costly || outcome == word_messages::tooCostlyToRead(cost);
        if (costly) {
            QVERIFY(markup.elements() <= R::kMaxElements);
            QVERIFY(markup.attributes() <= R::kMaxAttributes);
            QVERIFY(markup.checks() <= R::kMaxAttributeChecks);
        }
    }
};

MORVANE_TEST(TestDocxTagScanner)
#include "tst_docx_tag_scanner.moc"
