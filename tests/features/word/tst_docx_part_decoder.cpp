// The bytes of a part as the reading takes them, however they are cut into pieces: UTF-8 goes on
// as it is, any other encoding becomes the same text in UTF-8, and bytes that are no text in
// their encoding are refused. A character may begin in one piece and end in the next.
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_part_decoder.h"
#include "support/test_registry.h"

#include <QStringEncoder>
#include <QTest>

using namespace morvane;

namespace {

const QString kDecodedPart = QStringLiteral("word/document.xml");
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
    bool decodes = false;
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
    outcome.decodes = decoder.decodes();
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
        // What the reading takes: the bytes as they are (not decoded here), or this text.
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("text");

        const QString utf8 = declared("UTF-8");
        QTest::newRow("UTF-8") << utf8.toUtf8() << false << QString();
        QTest::newRow("UTF-8 with a byte order mark")
            << encoded(utf8, "UTF-8", true) << false << QString();
        QTest::newRow("UTF-8 without a declaration") << kDecodedText.toUtf8() << false << QString();
        QTest::newRow("UTF-16LE") << encoded(declared("UTF-16"), "UTF-16LE", true) << true
                                  << declared("UTF-16");
        QTest::newRow("UTF-16BE") << encoded(declared("UTF-16"), "UTF-16BE", true) << true
                                  << declared("UTF-16");
        QTest::newRow("UTF-16LE without a byte order mark")
            << encoded(declared("UTF-16"), "UTF-16LE") << true << declared("UTF-16");
        QTest::newRow("UTF-32BE") << encoded(declared("UTF-32"), "UTF-32BE", true) << true
                                  << declared("UTF-32");
        // Not a character beyond the basic plane in this one.
        const QString russian = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><w:t>Ёлки, ёжик в тексте</w:t>");
        QTest::newRow("windows-1251") << encoded(russian, "windows-1251") << true << russian;
        // The bytes are what they are, whatever the declaration says of them.
        QTest::newRow("UTF-8 declared as UTF-16")
            << declared("UTF-16").toUtf8() << true << declared("UTF-16");
        QTest::newRow("a byte order mark of UTF-8, declared as windows-1251")
            << encoded(declared("windows-1251"), "UTF-8", true) << true << declared("windows-1251");
        QTest::newRow("three bytes") << QByteArray("<a>") << false << QString();
    }

    void readsTheTextInPiecesOfAnySize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QFETCH(QString, text);
        for (const qsizetype piece :
            { qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(64) << 10 }) {
            const Outcome outcome = decoded(bytes, piece);
            QCOMPARE(outcome.refusal, QString());
            QCOMPARE(outcome.decodes, decodes);
            QCOMPARE(outcome.utf8, decodes ? text.toUtf8() : bytes);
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
        QTest::newRow("UTF-8 declared as UTF-16, with bytes that are no UTF-8")
            << declared("UTF-16").toUtf8() + "\xFF\xFE"
            << word_messages::undecodablePart(kDecodedPart, QStringLiteral("UTF-8"));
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
