// The reasons a Word file is refused, as the author reads them after the workspace's prefix: each
// is one short Russian sentence that reads on from it.
#include "core/text/after_colon.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_part_decoder.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

using namespace morvane;
namespace messages = morvane::word_messages;

// The rows call the message functions with the reader's real limits, so each sentence is judged
// with the number an author would see in it. A new refusal needs a row of its own to be held to
// these rules, with any Latin word it carries listed beside it.
class TestWordRefusals : public QObject
{
    Q_OBJECT

private slots:
    void eachRefusalIsOneRussianSentence_data()
    {
        using R = DocxPackageReader;
        using messages::WordPart;
        QTest::addColumn<QString>("refusal");
        // What a refusal may carry in Latin letters: a file's name, its extension, an encoding.
        QTest::addColumn<QStringList>("names");

        // With nothing listed, a single Latin letter anywhere in the refusal fails the row.
        const QStringList none;
        QTest::newRow("not a document") << messages::notWordDocument() << QStringList { ".docx" };
        QTest::newRow("password") << messages::passwordProtected() << none;
        // The longer name stands first because the names are cut out in this order. Were ".doc"
        // removed first, ".docx" would leave an "x" behind, and that letter would fail the check
        // for Latin text.
        QTest::newRow("old format")
            << messages::legacyWordFormat() << QStringList { ".docx", ".doc" };
        QTest::newRow("no text") << messages::noDocumentText() << none;
        QTest::newRow("too large") << messages::tooLarge() << none;
        // The file name is in Latin letters on purpose, so the row shows that a name given by the
        // author is let through.
        QTest::newRow("unreadable file") << messages::unreadableFile(QStringLiteral("Roman.docx"))
                                         << QStringList { "Roman.docx" };
        QTest::newRow("text part") << messages::textPartTooLarge(R::kMaxDocumentPartBytes) << none;
        QTest::newRow("notes part")
            << messages::notesPartTooLarge(R::kMaxDocumentPartBytes) << none;
        QTest::newRow("styles part")
            << messages::stylesPartTooLarge(R::kMaxStylesPartBytes) << none;
        QTest::newRow("lists part") << messages::listsPartTooLarge(R::kMaxStylesPartBytes) << none;
        QTest::newRow("relationships part")
            << messages::relationshipsPartTooLarge(R::kMaxRelationshipsPartBytes) << none;
        QTest::newRow("properties part")
            << messages::propertiesPartTooLarge(R::kMaxPropertiesPartBytes) << none;
        QTest::newRow("parts") << messages::tooManyParts() << none;
        QTest::newRow("nesting") << messages::nestedTooDeeply() << none;
        QTest::newRow("paragraphs") << messages::tooManyParagraphs(R::kMaxBlocks) << none;
        QTest::newRow("characters") << messages::tooMuchText(R::kMaxCharacters) << none;
        QTest::newRow("piece") << messages::pieceTooLong(R::kMaxPieceCharacters) << none;
        QTest::newRow("runs") << messages::tooManyFormattedPieces(R::kMaxRuns) << none;
        QTest::newRow("styles") << messages::tooManyStyles(R::kMaxStyles) << none;
        QTest::newRow("lists") << messages::tooManyListDefinitions(R::kMaxListDefinitions) << none;
        QTest::newRow("relationships")
            << messages::tooManyRelationships(R::kMaxRelationships) << none;
        QTest::newRow("elements") << messages::tooMuchMarkup(R::kMaxElements) << none;
        QTest::newRow("attributes of a tag")
            << messages::tooManyAttributes(R::kMaxTagAttributes) << none;
        QTest::newRow("namespaces of a tag")
            << messages::tooManyNamespaces(R::kMaxTagNamespaces) << none;
        QTest::newRow("namespaces")
            << messages::tooManyNamespacesInAll(R::kMaxNamespaceDeclarations) << none;
        QTest::newRow("tag") << messages::tagTooLong(R::kMaxTagBytes) << none;
        QTest::newRow("comment") << messages::commentTooLong(R::kMaxCommentBytes) << none;
        QTest::newRow("instruction") << messages::instructionTooLong(R::kMaxCommentBytes) << none;
        QTest::newRow("cdata") << messages::cdataTooLong(R::kMaxCdataBytes) << none;
        QTest::newRow("attributes") << messages::tooManyAttributesInAll(R::kMaxAttributes) << none;
        QTest::newRow("checks") << messages::tooManyAttributesOnTags() << none;
        QTest::newRow("dtd") << messages::documentTypeDeclaration() << none;
        for (const auto cost :
            { messages::WordReadingCost::packing, messages::WordReadingCost::text,
                messages::WordReadingCost::markup, messages::WordReadingCost::references })
            QTest::addRow("costly, %d", int(cost)) << messages::tooCostlyToRead(cost) << none;
        // Six parts with four messages each make 24 rows. The phrase for the part is set into
        // every message, so the wording is tried with each part and not with one example; the
        // enum's number keeps the row names apart.
        for (const WordPart part : { WordPart::text, WordPart::notes, WordPart::styles,
                 WordPart::lists, WordPart::relationships, WordPart::properties }) {
            const QString where = messages::inPart(part);
            QTest::addRow("damaged, %d", int(part)) << messages::damagedPart(where, 12) << none;
            QTest::addRow("unknown encoding, %d", int(part)) << messages::unknownEncoding(
                where, QStringLiteral("x-klingon")) << QStringList { "x-klingon" };
            QTest::addRow("declaration, %d", int(part)) << messages::declarationTooLong(where,
                DocxPartDecoder::kMaxDeclarationBytes) << none;
            QTest::addRow("undecodable, %d", int(part)) << messages::undecodablePart(
                where, QStringLiteral("UTF-16LE")) << QStringList { "UTF-16LE" };
        }
    }

    // Shown after "Не удалось импортировать Word: ", a refusal reads on as one sentence: no second
    // colon or sentence, no second «Word», no English or markup terms beyond the names it
    // gives, and short enough to be read before the notice goes.
    void eachRefusalIsOneRussianSentence()
    {
        QFETCH(QString, refusal);
        QFETCH(QStringList, names);
        const QString prefix = QStringLiteral("Не удалось импортировать Word");
        const QString shown = afterColon(prefix, refusal);
        // Steps over the prefix and the colon and space after it, two characters, so the checks
        // below see the refusal alone as the author reads it.
        const QString said = shown.sliced(prefix.size() + 2);
        // The sentence goes on after a colon, so it must not open with a capital. front() needs at
        // least one character, so an empty refusal is not a row this test can take.
        QVERIFY2(said.front().isLower(), qPrintable(shown));
        QVERIFY2(said.endsWith(u'.'), qPrintable(shown));
        // Two strings from here on: words loses the permitted names and is searched for Latin
        // letters and sentence ends, while said stays whole for the colon check and the word
        // count.
        QString words = said;
        for (const QString &name : std::as_const(names)) {
            // A listed name must really occur in the refusal, so a list that has fallen behind the
            // wording fails instead of quietly allowing too much.
            QVERIFY2(said.contains(name), qPrintable(name));
            words.remove(name);
        }
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        // This is also what catches a second «Word», since it is Latin and no row lists it as a
        // name.
        QVERIFY2(!words.contains(latin), qPrintable(shown));
        // Only a mark followed by white space counts as the end of a sentence, so the full stop
        // that closes the refusal passes and one in the middle does not.
        static const QRegularExpression sentenceEnd(QStringLiteral("[.!?…]\\s"));
        QVERIFY2(!words.contains(sentenceEnd), qPrintable(shown));
        // The colon after the prefix is not counted, as said begins beyond it.
        QVERIFY2(!said.contains(u':') && !said.contains(u';'), qPrintable(shown));
        // Words are whatever stands between spaces: a number or a dash on its own counts as one,
        // and so does a file name such as "Roman.docx".
        QVERIFY2(said.split(u' ', Qt::SkipEmptyParts).size() <= 16, qPrintable(shown));
    }
};

MORVANE_TEST(TestWordRefusals)
#include "tst_word_refusals.moc"
