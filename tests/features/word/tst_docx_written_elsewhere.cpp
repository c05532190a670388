// Word files as other writers make them: every part in any encoding XML allows, under the root of
// a recent Word with its three dozen namespace declarations, with the busy shapes of older writers
// in the body and in the alternative kept for older readers. Each is imported with its text, and
// the limits on what a tag carries hold on the text however it was stored.
#include "docx_fixtures.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_part_decoder.h"
#include "features/word/infrastructure/docx_word_document_codec.h"
#include "support/test_registry.h"

#include <QStringEncoder>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The root of a document written by a recent Word: 36 namespace declarations and the list of
// those an older reader may ignore.
const QString kWordRoot = QStringLiteral(
    "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
    "xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\" "
    "xmlns:cx1=\"http://schemas.microsoft.com/office/drawing/2015/9/8/chartex\" "
    "xmlns:cx2=\"http://schemas.microsoft.com/office/drawing/2015/10/21/chartex\" "
    "xmlns:cx3=\"http://schemas.microsoft.com/office/drawing/2016/5/9/chartex\" "
    "xmlns:cx4=\"http://schemas.microsoft.com/office/drawing/2016/5/10/chartex\" "
    "xmlns:cx5=\"http://schemas.microsoft.com/office/drawing/2016/5/11/chartex\" "
    "xmlns:cx6=\"http://schemas.microsoft.com/office/drawing/2016/5/12/chartex\" "
    "xmlns:cx7=\"http://schemas.microsoft.com/office/drawing/2016/5/13/chartex\" "
    "xmlns:cx8=\"http://schemas.microsoft.com/office/drawing/2016/5/14/chartex\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:aink=\"http://schemas.microsoft.com/office/drawing/2016/ink\" "
    "xmlns:am3d=\"http://schemas.microsoft.com/office/drawing/2017/model3d\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:oel=\"http://schemas.microsoft.com/office/2019/extlst\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" "
    "xmlns:w16cex=\"http://schemas.microsoft.com/office/word/2018/wordml/cex\" "
    "xmlns:w16cid=\"http://schemas.microsoft.com/office/word/2016/wordml/cid\" "
    "xmlns:w16=\"http://schemas.microsoft.com/office/word/2018/wordml\" "
    "xmlns:w16du=\"http://schemas.microsoft.com/office/word/2023/wordml/word16du\" "
    "xmlns:w16sdtdh=\"http://schemas.microsoft.com/office/word/2020/wordml/sdtdatahash\" "
    "xmlns:w16sdtfl=\"http://schemas.microsoft.com/office/word/2024/wordml/sdtformatlock\" "
    "xmlns:w16se=\"http://schemas.microsoft.com/office/word/2015/wordml/symex\" "
    "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\" "
    "xmlns:wpi=\"http://schemas.microsoft.com/office/word/2010/wordprocessingInk\" "
    "xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:wp15=\"http://schemas.microsoft.com/office/word/2012/wordprocessingDrawing\" "
    "mc:Ignorable=\"w14 w15 w16se w16cid w16 w16cex w16sdtdh w16sdtfl w16du wp14\">");

// A localised word processor's own id for the first heading style; its name says what it is.
const QString kStyles = QStringLiteral(
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
    "</w:styles>");

// The text every file holds: a heading in the style above, letters of Russian, and a character
// beyond the basic plane (two code units in UTF-16).
const QString kBody = QStringLiteral(
    "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:t>Глава первая</w:t></w:r></w:p>"
    "<w:p><w:r><w:t xml:space=\"preserve\">Ёлки, ёжик и \U0001F600 в тексте. </w:t></w:r>"
    "<w:r><w:t>Конец.</w:t></w:r></w:p>");
const QString kBodyRead
    = QStringLiteral("# Глава первая | Ёлки, ёжик и \U0001F600 в тексте. Конец.");

// A shape as older writers write it, with 42 attributes, holding a text box.
QString shape(const QString &text)
{
    QString attributes = QStringLiteral(
        " id=\"_x0000_s1026\" o:spid=\"_x0000_s1026\" type=\"#_x0000_t202\" "
        "style=\"position:absolute;margin-left:0;margin-top:0;width:200pt;height:50pt\" "
        "filled=\"t\" fillcolor=\"white\" stroked=\"t\" strokecolor=\"black\" "
        "strokeweight=\".5pt\" o:allowincell=\"f\"");
    for (int i = 0; i < 32; ++i)
        attributes += QStringLiteral(" o:x%1=\"%1\"").arg(i);
    return "<v:shape" + attributes + "><v:textbox><w:txbxContent><w:p><w:r><w:t>" + text
        + "</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape>";
}

// The parts of a package, each stored as `encoding` says and declaring it.
QByteArray package(const QString &body, const char *encoding, bool bom = true)
{
    const QString declared = QString::fromLatin1(encoding).startsWith(u"UTF-16")
        ? QStringLiteral("UTF-16")
        : QString::fromLatin1(encoding);
    const auto stored = [&](const QString &xml) -> QByteArray {
        QStringEncoder encoder(
            encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return encoder(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>\r\n")
                .arg(declared)
            + xml);
    };
    return DocxZip::build({ { docx::kContentTypesPart, "<Types/>" },
        { docx::kDocumentPart,
            stored(kWordRoot + "<w:body>" + body + "<w:sectPr/></w:body></w:document>") },
        { docx::kStylesPart, stored(kStyles) } });
}

// A package whose text part is `document` as it is, beside the styles in UTF-8.
QByteArray packageOf(const QByteArray &document)
{
    return DocxZip::build({ { docx::kContentTypesPart, "<Types/>" },
        { docx::kDocumentPart, document }, { docx::kStylesPart, kStyles.toUtf8() } });
}

QString wordBody(const QString &body)
{
    return kWordRoot + "<w:body>" + body + "<w:sectPr/></w:body></w:document>";
}

// UTF-7 as a writer may write it: every character in its base64 form, the markup's as well.
QByteArray inUtf7Base64(const QString &text)
{
    QStringEncoder utf16(QStringConverter::Utf16BE);
    return "+" + QByteArray(utf16(text)).toBase64(QByteArray::OmitTrailingEquals) + "-";
}

QString textParagraph(const QString &text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// Each block's text, a heading marked, or the reason the file was refused.
QString outcome(const QByteArray &file)
{
    try {
        const MorvaneDocument chapter = DocxWordDocumentCodec().decode(
            file, QStringLiteral("chapter-word-x"), QStringLiteral("Файл"));
        QStringList blocks;
        for (const MorvaneBlock &block : chapter.blocks())
            blocks.append((block.type() == MorvaneBlockType::heading ? "# " : "") + block.text());
        return blocks.join(QStringLiteral(" | "));
    } catch (const WordFormatException &error) {
        return error.message();
    }
}

} // namespace

class TestDocxWrittenElsewhere : public QObject
{
    Q_OBJECT

private slots:
    void readInEveryEncoding_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("read");

        const QString inBody = "<w:p><w:r><w:t>До рамки.</w:t></w:r><w:r><w:pict>"
            + shape(QStringLiteral("Старая рамка")) + "</w:pict></w:r></w:p>";
        // The newer form holds no text box, so the one kept for older readers is read.
        const QString inFallback
            = "<w:p><w:r><w:t>До рамки.</w:t></w:r><w:r><mc:AlternateContent><mc:Choice "
              "Requires=\"wps\"><w:drawing><wp:anchor/></w:drawing></mc:Choice><mc:Fallback>"
              "<w:pict>"
            + shape(QStringLiteral("Рамка для старых программ"))
            + "</w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
        const struct
        {
            const char *name;
            const char *encoding;
            bool bom;
        } encodings[] = {
            { "UTF-8", "UTF-8", false },
            { "UTF-8 with a byte order mark", "UTF-8", true },
            { "UTF-16LE", "UTF-16LE", true },
            { "UTF-16BE", "UTF-16BE", true },
        };
        for (const auto &each : encodings) {
            QTest::addRow("%s", each.name) << package(kBody, each.encoding, each.bom) << kBodyRead;
            QTest::addRow("%s, a shape of 42 attributes", each.name) << package(kBody + inBody,
                each.encoding, each.bom) << kBodyRead + " | До рамки. | Старая рамка";
            QTest::addRow("%s, a shape of 42 attributes kept for older readers", each.name)
                << package(kBody + inFallback, each.encoding, each.bom)
                << kBodyRead + " | До рамки. | Рамка для старых программ";
        }
        QTest::newRow("windows-1251") << package(textParagraph(QStringLiteral("Ёлки, ёжик")),
            "windows-1251", false) << QStringLiteral("Ёлки, ёжик");
        QTest::newRow("UTF-7") << package(kBody, "UTF-7", false) << kBodyRead;
        const QByteArray body = wordBody(kBody).toUtf8();
        QTest::newRow("UTF-7, the markup in base64")
            << packageOf("<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + inUtf7Base64(body))
            << kBodyRead;
        // UTF-8 is read as UTF-8 whatever the declaration names: the bytes are no UTF-16, and a
        // byte order mark of UTF-8 stands for UTF-8.
        QTest::newRow("UTF-8 declared as UTF-16")
            << packageOf("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body) << kBodyRead;
        const QByteArray bom = "\xEF\xBB\xBF";
        QTest::newRow("UTF-8 with a byte order mark, declared as windows-1251") << packageOf(
            bom + "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + body) << kBodyRead;
        // An instruction whose name begins with "xml" is not the declaration, and what it names
        // is not the part's encoding.
        const QByteArray styleSheet = "<?xml-stylesheet href=\"a.xsl\" encoding=\"windows-1251\"?>";
        QTest::newRow("UTF-8 after a style sheet naming windows-1251")
            << packageOf(styleSheet + "\r\n" + body) << kBodyRead;
    }

    void readInEveryEncoding()
    {
        QFETCH(QByteArray, file);
        QCOMPARE(kWordRoot.count(u"xmlns:"), 36);
        QTEST(outcome(file), "read");
    }

    // A tag is counted as the text it is, not as the bytes that store it; a part that is no text
    // in its encoding, or one in an encoding the program does not know, is refused with the
    // reason, never imported as an empty chapter.
    void countedAsTextOrRefusedWithTheReason_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("outcome");

        using R = DocxPackageReader;
        const auto attributes = [](int count) {
            QString list;
            for (int i = 0; i < count; ++i)
                list += QStringLiteral(" a%1=\"\"").arg(i);
            return list;
        };
        const auto onParagraph = [&](int count) {
            return "<w:p" + attributes(count) + "><w:r><w:t>слово</w:t></w:r></w:p>";
        };
        QTest::newRow("UTF-16, a tag of as many attributes as allowed")
            << package(onParagraph(R::kMaxTagAttributes), "UTF-16LE") << QStringLiteral("слово");
        QTest::newRow("UTF-16, an attribute more") << package(onParagraph(R::kMaxTagAttributes + 1),
            "UTF-16LE") << word_messages::tooManyAttributes(R::kMaxTagAttributes);
        QTest::newRow("UTF-16, a tag of 80,000 attributes") << package(onParagraph(80'000),
            "UTF-16BE") << word_messages::tooManyAttributes(R::kMaxTagAttributes);

        // The encoding decided once, for the scanner and the reader alike: the tags of a part
        // are counted whatever its declaration names and however long it is, or the part is
        // refused.
        const QString part = word_messages::inPart(word_messages::WordPart::text);
        const QByteArray utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>";
        QTest::newRow("UTF-7, the markup in base64, an attribute more")
            << packageOf(utf7 + inUtf7Base64(wordBody(onParagraph(R::kMaxTagAttributes + 1))))
            << word_messages::tooManyAttributes(R::kMaxTagAttributes);
        const QString declarationTooLong
            = word_messages::declarationTooLong(part, DocxPartDecoder::kMaxDeclarationBytes);
        QByteArray padded = utf7;
        padded.insert(padded.indexOf(" encoding"), QByteArray(70'000, ' '));
        QTest::newRow("UTF-7 declared after 70,000 spaces, the markup in base64")
            << packageOf(padded + inUtf7Base64(wordBody(onParagraph(R::kMaxTagAttributes + 1))))
            << declarationTooLong;
        QByteArray pastTheLimit = utf7;
        pastTheLimit.insert(pastTheLimit.indexOf(" encoding"),
            QByteArray(DocxPartDecoder::kMaxDeclarationBytes, ' '));
        QTest::newRow("a byte order mark, and UTF-7 declared a kilobyte on") << packageOf(
            "\xEF\xBB\xBF" + pastTheLimit
            + inUtf7Base64(wordBody(onParagraph(R::kMaxTagAttributes + 1)))) << declarationTooLong;
        QTest::newRow("UTF-16 with half a character") << package(QStringLiteral("<w:p><w:r><w:t>")
                + QChar(0xD83D) + QStringLiteral("</w:t></w:r></w:p>"),
            "UTF-16LE") << word_messages::undecodablePart(part, QStringLiteral("UTF-16LE"));
        QByteArray unknown = wordDocumentXml(textParagraph(QStringLiteral("слово")).toUtf8());
        unknown.replace("encoding=\"UTF-8\"", "encoding=\"x-klingon\"");
        QTest::newRow("an encoding the program does not know")
            << DocxZip::build({ { docx::kDocumentPart, unknown } })
            << word_messages::unknownEncoding(part, QStringLiteral("x-klingon"));
        QTest::newRow("no body of Word's text") << DocxZip::build({ { docx::kDocumentPart,
            "<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:another\"><w:body>"
                + textParagraph(QStringLiteral("слово")).toUtf8() + "</w:body></w:document>" } })
                                                << word_messages::noDocumentText();
    }

    void countedAsTextOrRefusedWithTheReason()
    {
        QFETCH(QByteArray, file);
        QTEST(outcome(file), "outcome");
    }
};

MORVANE_TEST(TestDocxWrittenElsewhere)
#include "tst_docx_written_elsewhere.moc"
