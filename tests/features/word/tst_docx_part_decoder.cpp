// The bytes of a part as the reading takes them, however they are cut into pieces: UTF-8 goes on
// as it is, any other encoding becomes the same text in UTF-8, and bytes that are no text in
// their encoding are refused. A character may begin in one piece and end in the next; the
// declaration is read in the same bytes whole and in pieces.
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_part_decoder.h"
#include "support/test_registry.h"

#include <QStringEncoder>
#include <QTest>

using namespace morvane;

namespace {

const QString kDecodedPart = word_messages::inPart(word_messages::WordPart::text);
// Cyrillic, and a character beyond the basic plane: two code units in UTF-16.
const QString kDecodedText = QStringLiteral("<w:t>Ёлки, ёжик и \U0001F600 в тексте</w:t>");

QString declared(const QString &encoding)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>\n")
               .arg(encoding)
        + kDecodedText;
}

QByteArray encoded(const QString &text, const char *encoding, bool bom = false)
{
    QStringEncoder encoder(
        encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

struct Outcome
{
    QByteArray utf8;
    qint64 mostStored = 0;
    QString refusal;
};

Outcome decoded(const QByteArray &bytes, qsizetype piece)
{
    DocxPartDecoder decoder(kDecodedPart);
    Outcome outcome;
    try {
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            outcome.utf8 += decoder.utf8(
                QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        outcome.utf8 += decoder.utf8({}, true);
    } catch (const WordFormatException &error) {
        outcome.refusal = error.message();
    }
    outcome.mostStored = decoder.mostStoredBytesFor(100);
    return outcome;
}

} // namespace

class TestDocxPartDecoder : public QObject
{
    Q_OBJECT

private slots:
    void readsTheTextInPiecesOfAnySize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // What the reading takes, and the most bytes the part can take for a text of 100 bytes
        // of it (-1 when its encoding does not tell).
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<qint64>("mostStored");

        const QByteArray utf8 = declared("UTF-8").toUtf8();
        QTest::newRow("UTF-8") << utf8 << utf8 << qint64(100);
        const QByteArray withBom = encoded(declared("UTF-8"), "UTF-8", true);
        QTest::newRow("UTF-8 with a byte order mark") << withBom << withBom << qint64(100);
        QTest::newRow("UTF-8 without a declaration")
            << kDecodedText.toUtf8() << kDecodedText.toUtf8() << qint64(100);
        QTest::newRow("UTF-16LE") << encoded(declared("UTF-16"), "UTF-16LE", true)
                                  << declared("UTF-16").toUtf8() << qint64(202);
        QTest::newRow("UTF-16BE") << encoded(declared("UTF-16"), "UTF-16BE", true)
                                  << declared("UTF-16").toUtf8() << qint64(202);
        QTest::newRow("UTF-16LE without a byte order mark") << encoded(declared("UTF-16"),
            "UTF-16LE") << declared("UTF-16").toUtf8() << qint64(202);
        QTest::newRow("UTF-32BE") << encoded(declared("UTF-32"), "UTF-32BE", true)
                                  << declared("UTF-32").toUtf8() << qint64(404);
        // Not a character beyond the basic plane in this one.
        const QString russian = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><w:t>Ёлки, ёжик в тексте</w:t>");
        QTest::newRow("windows-1251")
            << encoded(russian, "windows-1251") << russian.toUtf8() << qint64(-1);
        // Any white space after "<?xml" opens the declaration.
        const QString tabbed
            = QString(russian).replace(QStringLiteral("<?xml "), QStringLiteral("<?xml\t"));
        QTest::newRow("windows-1251 declared after a tab")
            << encoded(tabbed, "windows-1251") << tabbed.toUtf8() << qint64(-1);
        // An instruction whose name begins with "xml" is none: its pseudo-attributes say
        // nothing of the part.
        const QByteArray stylesheet
            = "<?xml-stylesheet href=\"a.xsl\" encoding=\"windows-1251\"?>" + kDecodedText.toUtf8();
        QTest::newRow("a style sheet instruction naming windows-1251")
            << stylesheet << stylesheet << qint64(100);
        // As long a declaration as allowed, after a byte order mark.
        QString longest = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
        longest.insert(longest.size() - 2,
            QString(DocxPartDecoder::kMaxDeclarationBytes - longest.size(), u' '));
        longest += QStringLiteral("<w:t>Ёлки</w:t>");
        QTest::newRow("a declaration as long as allowed")
            << encoded(longest, "UTF-8", true) << encoded(longest, "UTF-8", true) << qint64(100);
        QTest::newRow("a declaration as long as allowed, in windows-1251")
            << encoded(longest, "windows-1251") << longest.toUtf8() << qint64(-1);
        // The bytes are what they are, whatever the declaration says of them.
        QTest::newRow("UTF-8 declared as UTF-16")
            << declared("UTF-16").toUtf8() << declared("UTF-16").toUtf8() << qint64(100);
        const QByteArray notUtf8 = declared("UTF-16").toUtf8() + "\xFF\xFE";
        QTest::newRow("UTF-8 declared as UTF-16, with bytes that are no UTF-8")
            << notUtf8 << notUtf8 << qint64(100);
        QTest::newRow("a byte order mark of UTF-8, declared as windows-1251")
            << encoded(declared("windows-1251"), "UTF-8", true)
            << encoded(declared("windows-1251"), "UTF-8", true) << qint64(100);
        QTest::newRow("three bytes") << QByteArray("<a>") << QByteArray("<a>") << qint64(100);
    }

    void readsTheTextInPiecesOfAnySize()
    {
        QFETCH(QByteArray, bytes);
        for (const qsizetype piece :
            { qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(64) << 10 }) {
            const Outcome outcome = decoded(bytes, piece);
            QCOMPARE(outcome.refusal, QString());
            QTEST(outcome.utf8, "utf8");
            QTEST(outcome.mostStored, "mostStored");
        }
    }

    void bytesThatAreNoTextAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("an encoding the program does not know")
            << declared("x-klingon").toUtf8()
            << word_messages::unknownEncoding(kDecodedPart, QStringLiteral("x-klingon"));
        const QByteArray utf16 = encoded(declared("UTF-16"), "UTF-16LE", true);
        const QString notUtf16
            = word_messages::undecodablePart(kDecodedPart, QStringLiteral("UTF-16LE"));
        QTest::newRow("UTF-16 cut inside a code unit") << utf16 + 'x' << notUtf16;
        const QByteArray highHalf("\x3D\xD8", 2);
        QTest::newRow("UTF-16 with half a character inside")
            << utf16 + highHalf + encoded(kDecodedText, "UTF-16LE") << notUtf16;
        QTest::newRow("UTF-16 ending in half a character") << utf16 + highHalf << notUtf16;
        // A declaration that does not end within its limit is refused, whatever it names
        // and however the part comes in pieces.
        QString tooLong = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
        tooLong.insert(tooLong.size() - 2,
            QString(DocxPartDecoder::kMaxDeclarationBytes + 1 - tooLong.size(), u' '));
        tooLong += QStringLiteral("<w:t>Ёлки</w:t>");
        const QString declarationTooLong = word_messages::declarationTooLong(
            kDecodedPart, DocxPartDecoder::kMaxDeclarationBytes);
        QTest::newRow("a declaration a byte longer") << tooLong.toUtf8() << declarationTooLong;
        QTest::newRow("a declaration a byte longer, after a byte order mark")
            << encoded(tooLong, "UTF-8", true) << declarationTooLong;
        QTest::newRow("UTF-7 declared after 70,000 spaces") << "<?xml version=\"1.0\""
                + QByteArray(70'000, ' ')
                + " encoding=\"UTF-7\"?>+ADw-w:p+AD4-" << declarationTooLong;
    }

    void bytesThatAreNoTextAreRefused()
    {
        QFETCH(QByteArray, bytes);
        for (const qsizetype piece : { qsizetype(1), qsizetype(3), qsizetype(64) << 10 })
            QTEST(decoded(bytes, piece).refusal, "refusal");
    }
};

MORVANE_TEST(TestDocxPartDecoder)
#include "tst_docx_part_decoder.moc"
