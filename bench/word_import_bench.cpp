// Importing Word files made to cost as much as a file can, each in a process of its own, and real
// novels: of half a million words, of 700,000, and as long as a chapter may be (ten million
// characters), as a desktop word processor and as Word write them. Each case prints its time and
// the process's peak against goals of 3 s and 400 MiB (*_vs_goal_ratio), the processor time the
// import took in its thread (cpu_ms), which tells more than the time on a machine kept busy, and
// the work the reading counted. No file may cost more than half as much again as the longest novel
// the import admits, measured in the same run (cpu_vs_largest_novel_ratio). The novels' imports
// are also set against their floor (import_vs_scan_ratio): the same document part inflated and
// read through by a bare XML reader that makes nothing of it.
//
// A chapter at the character limit is also weighed in memory beside a bare QTextEdit holding the
// same text, each in a process of its own: the import, the import and the writing of the
// chapter's file (as it goes to the disk, and made whole in memory first as it once was), the
// reading of that file, and the chapter open in the page editor (imported, and made of the very
// text the QTextEdit holds, then read through page by page, also holding every block's layout
// whole as the editor once did); the QTextEdit and the editor are weighed holding one line of it
// as well, so that the chapter's own cost (*_chapter_*) leaves out what the program loads for any
// chapter (its fonts, the pages' furniture); the writing and the reading are weighed through the
// whole JSON tree too, as the chapter's file was once written and read. Each process's peak and its
// memory once the step is done (settled) are given, and its memory once the heap's free pages have
// gone back (given back), as the program gives them back after an import.
// MORVANE_BENCH_WORD_MEMORY_STEPS (say "qtextedit,open_text") weighs only the steps named.
#include "core/model/document_json_codec.h"
#include "core/model/page_setup.h"
#include "core/model/project_json.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/word/domain/docx_to_chapter.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/infrastructure/docx_names.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_word_document_codec.h"
#include "features/word/infrastructure/docx_xml_part.h"
#include "features/word/infrastructure/docx_zip.h"

#include "support/median_millis.h"
#include "support/process_memory.h"
#include "support/raw_zip.h"
#include "support/word_novel.h"
#include "support/russian_prose.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace morvane;

namespace {

constexpr const char *kChildFile = "MORVANE_BENCH_WORD_FILE";
constexpr const char *kChildScan = "MORVANE_BENCH_WORD_SCAN";
constexpr const char *kChildLeave = "MORVANE_BENCH_WORD_LEAVE_AFTER_MS";
constexpr double kGoalMs = 3000;
constexpr double kGoalMiB = 400;
// An import left as the book closes stops within this much more work, whatever the part holds.
constexpr double kLeaveGoalMs = 10;
constexpr int kLeaveAfterMs = 300;

QByteArray documentXml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<w:body>"
        + body + "<w:sectPr/></w:body></w:document>";
}

QByteArray wordXml(const char *root, const QByteArray &inside)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:") + root
        + " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + inside
        + "</w:" + root + ">";
}

QByteArray package(const QByteArray &body, QList<DocxZip::Part> more = {})
{
    more.prepend({ docx::kDocumentPart, documentXml(body) });
    more.prepend({ docx::kContentTypesPart, "<Types/>" });
    return DocxZip::build(more);
}

// A document part of `xml` stored as it is.
QByteArray packageOfPart(const QByteArray &xml)
{
    return DocxZip::build(
        { { docx::kContentTypesPart, "<Types/>" }, { docx::kDocumentPart, xml } });
}

// The same package with its document part stored in UTF-16 (as some writers store it) or UTF-32
// (four bytes for every character), declared so.
QByteArray packageIn(QStringConverter::Encoding encoding, const QByteArray &body)
{
    QByteArray xml = documentXml(body);
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    xml.replace("encoding=\"UTF-8\"",
        encoding == QStringConverter::Utf32BE ? "encoding=\"UTF-32\"" : "encoding=\"UTF-16\"");
    return packageOfPart(encoder(QString::fromUtf8(xml)));
}

QByteArray paragraphs(int count, const QByteArray &text);

// UTF-7 as a writer may write it: every character in its base64 form, the markup's as well.
QByteArray inUtf7Base64(const QByteArray &utf8)
{
    QStringEncoder utf16(QStringConverter::Utf16BE);
    return "+" + QByteArray(utf16(QString::fromUtf8(utf8))).toBase64(QByteArray::OmitTrailingEquals)
        + "-";
}

// The document part's markup after a declaration of UTF-7 padded with `spaces`, written in
// UTF-7's base64 form, a byte order mark of UTF-8 before it when `bom`.
QByteArray packageInUtf7(const QByteArray &body, int spaces, bool bom = false)
{
    QByteArray xml = documentXml(body);
    const qsizetype declarationEnd = xml.indexOf("?>") + 2;
    QByteArray declaration = xml.first(declarationEnd);
    declaration.replace("encoding=\"UTF-8\"", QByteArray(spaces, ' ') + "encoding=\"UTF-7\"");
    return packageOfPart((bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + declaration
        + inUtf7Base64(xml.sliced(declarationEnd)));
}

// `open`, `bytes` from it to its `close`, and `close`, as many times as fill the text part.
QByteArray filledWith(const QByteArray &open, qint64 bytes, const QByteArray &close)
{
    const QByteArray each = open + QByteArray(bytes - open.size() - close.size(), 'x') + close;
    return each.repeated((DocxPackageReader::kMaxDocumentPartBytes - 4096) / each.size())
        + paragraphs(1, "слово");
}

QByteArray paragraphs(int count, const QByteArray &text)
{
    return ("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>").repeated(count);
}

// The novel as a desktop word processor writes it (test::NovelMarkup), and the same text as the
// current Word writes it, with its notes, comments and a header.
QByteArray novelDocument(int wordCount = 500'000)
{
    return test::wordNovel(novelSentences(), wordCount, test::NovelMarkup::desktop).body;
}

QByteArray wordNovelPackage(qint64 wordCount)
{
    return DocxZip::build(
        test::wordNovel(novelSentences(), wordCount, test::NovelMarkup::word).parts);
}

// The document part of one paragraph, its deflate stream opening with `bytes` of empty blocks.
QByteArray packageAfterEmptyBlocks(qint64 bytes, bool fixedCodes)
{
    const QByteArray document = documentXml(paragraphs(1, "слово"));
    return test::rawZip({ { docx::kDocumentPart.toUtf8(),
        test::emptyDeflateBlocks(bytes, fixedCodes) + test::deflated(document), true,
        test::crcOf(document), quint32(document.size()) } });
}

// `count` attributes named `name` and a number, each of `value`.
QByteArray attributeList(int count, const QByteArray &name, const QByteArray &value)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " " + name + QByteArray::number(i) + "=\"" + value + "\"";
    return list;
}

// `count` attributes of distinct names on one paragraph's start tag.
QByteArray paragraphWithAttributes(int count)
{
    return "<w:p" + attributeList(count, "a", {}) + "><w:r><w:t>слово</w:t></w:r></w:p>";
}

// Elements of one and two attributes in turn, as many as the limits of both allow.
QByteArray elementsAndAttributesAtTheirLimits()
{
    using R = DocxPackageReader;
    const qint64 pairs = std::min(R::kMaxElements, R::kMaxAttributes * 2 / 3) / 2 - 100;
    return "<w:p>" + QByteArray("<w:x w:a=\"\"/><w:x w:a=\"\" w:b=\"\"/>").repeated(pairs)
        + "</w:p>";
}

// `bytes` of text the import leaves out, in pieces as long as a piece may be.
QByteArray textLeftOut(qint64 bytes)
{
    const QByteArray open = "<w:x>";
    const QByteArray close = "</w:x>";
    const QByteArray piece
        = open + QByteArray(int(DocxPackageReader::kMaxPieceCharacters), ' ') + close;
    return piece.repeated(bytes / piece.size()) + open + QByteArray(int(bytes % piece.size()), ' ')
        + close;
}

// Every count of the markup at its limit in one text part: as many elements as allowed (comments
// as long as allowed, tags of as many attributes as allowed, and tags of one or two attributes),
// as many attributes and as many of the reader's checks, and the rest of the part's cap in text
// the import leaves out.
QByteArray markupAtEveryLimit()
{
    using R = DocxPackageReader;
    const qint64 perBusyTag = qint64(R::kMaxTagAttributes) * (R::kMaxTagAttributes - 1) / 2;
    // Room for the elements and attributes around the body and the pieces of text left out.
    const qint64 elements = R::kMaxElements - 200;
    const qint64 attributes = R::kMaxAttributes - 16;
    const qint64 comments = 800;
    const qint64 tags = elements - comments;
    // Tags of two attributes make a check each, those of one none; the busy tags the rest.
    const qint64 busyTags = (R::kMaxAttributeChecks - 2'000'000) / perBusyTag;
    const qint64 pairTags = attributes - busyTags * R::kMaxTagAttributes - (tags - busyTags);
    const qint64 singleTags = tags - busyTags - pairTags;
    Q_ASSERT(busyTags * perBusyTag + pairTags <= R::kMaxAttributeChecks && singleTags >= 0);
    const QByteArray comment = "<!--" + QByteArray(int(R::kMaxCommentBytes) - 7, 'x') + "-->";
    QByteArray body = "<w:p><w:r><w:t>слово</w:t></w:r>"
        + ("<w:x" + attributeList(R::kMaxTagAttributes, "a", {}) + "/>").repeated(busyTags)
        + QByteArray("<w:x w:a=\"\" w:b=\"\"/>").repeated(pairTags)
        + QByteArray("<w:x w:a=\"\"/>").repeated(singleTags) + comment.repeated(comments);
    return body + textLeftOut(R::kMaxDocumentPartBytes - body.size() - 4096) + "</w:p>";
}

// A document part and `records` - 1 empty entries, the end record saying there are 3.
QByteArray lyingDirectory(int records)
{
    const QByteArray document = documentXml(paragraphs(1, "слово"));
    return test::rawZipDeclaring(
        { { docx::kDocumentPart.toUtf8(), document, false,
            quint32(crc32(
                0, reinterpret_cast<const Bytef *>(document.constData()), uInt(document.size()))),
            quint32(document.size()) } },
        records - 1, 3);
}

struct Case
{
    const char *name;
    std::function<QByteArray()> make;
};

// The cases a small file can make expensive, and the largest files that are still imported.
QList<Case> cases()
{
    using R = DocxPackageReader;
    const QByteArray rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    return {
        { "real_novel_500000_words", [] { return package(novelDocument()); } },
        // Novels as long as the novels writers write, and as long as a chapter holds (ten million
        // characters): as a desktop word processor writes them, and as Word does.
        { "real_novel_700000_words", [] { return package(novelDocument(700'000)); } },
        { "real_novel_at_the_character_limit",
            [] { return package(novelDocument(2'000'000)); } },
        { "real_novel_700000_words_as_word_writes_it", [] { return wordNovelPackage(700'000); } },
        { "real_novel_at_the_character_limit_as_word_writes_it",
            [] { return wordNovelPackage(2'000'000); } },
        { "real_novel_at_the_character_limit_in_utf16",
            [] { return packageIn(QStringConverter::Utf16LE, novelDocument(2'000'000)); } },
        // Bytes that inflate to nothing, and references that cost the reader more than their
        // bytes, in attributes and in text the import leaves out.
        { "250_mib_of_empty_stored_deflate_blocks",
            [] { return packageAfterEmptyBlocks(qint64(250) << 20, false); } },
        { "250_mib_of_empty_fixed_deflate_blocks",
            [] { return packageAfterEmptyBlocks(qint64(250) << 20, true); } },
        { "95_mib_of_references_in_skipped_attributes",
            [] {
                const QByteArray tag = "<w:x w:v=\""
                    + QByteArray("&lt;").repeated((R::kMaxTagBytes - 16) / 4) + "\"/>";
                return package("<w:p>" + tag.repeated((qint64(95) << 20) / tag.size())
                    + "<w:r><w:t>слово</w:t></w:r></w:p>");
            } },
        { "95_mib_of_references_in_deleted_text",
            [] {
                const QByteArray deleted = "<w:del><w:r><w:delText>"
                    + QByteArray("&lt;").repeated(R::kMaxPieceCharacters - 16)
                    + "</w:delText></w:r></w:del>";
                return package("<w:p>" + deleted.repeated((qint64(95) << 20) / deleted.size())
                    + "<w:r><w:t>слово</w:t></w:r></w:p>");
            } },
        // As long a novel as its text part holds in UTF-16 (twice the bytes of UTF-8 for the
        // markup), set against the XML reader reading the same UTF-16 through.
        { "real_novel_300000_words_in_utf16",
            [] { return packageIn(QStringConverter::Utf16LE, novelDocument(300'000)); } },
        // A novel as long as the text part holds, in UTF-16 twice the bytes of its text in
        // UTF-8, and the same part's text as long as allowed in UTF-32, four times.
        { "real_novel_400000_words_in_utf16",
            [] { return packageIn(QStringConverter::Utf16LE, novelDocument(400'000)); } },
        { "text_part_at_its_cap_in_utf32",
            [] {
                const QByteArray piece
                    = "<w:x>" + QByteArray(int(4 * R::kMaxPieceCharacters), ' ') + "</w:x>";
                return packageIn(QStringConverter::Utf32BE,
                    piece.repeated(R::kMaxDocumentPartBytes / piece.size() - 1)
                        + paragraphs(1, "слово"));
            } },
        // A declaration of UTF-7 that the XML reader would follow, and the markup in UTF-7's
        // base64 form, a tag of 80,000 attributes that only the reader would see in it:
        // declared after 70,000 spaces, after a byte order mark of UTF-8 and 1,100 spaces, and
        // as long as a declaration may be.
        { "utf7_declared_after_70000_spaces_a_tag_of_80000_attributes",
            [] { return packageInUtf7(paragraphWithAttributes(80'000), 70'000); } },
        { "bom_and_utf7_declared_after_1100_spaces_a_tag_of_80000_attributes",
            [] { return packageInUtf7(paragraphWithAttributes(80'000), 1100, true); } },
        { "utf7_declared_as_long_as_allowed_a_tag_of_80000_attributes",
            [] { return packageInUtf7(paragraphWithAttributes(80'000), 969); } },
        // Nothing but comments, instructions or CDATA sections of 4 MB, and as long as each may be,
        // as many as the text part holds.
        { "comments_of_4_mb", [] { return package(filledWith("<!--", 4 << 20, "-->")); } },
        { "processing_instructions_of_4_mb",
            [] { return package(filledWith("<?pi ", 4 << 20, "?>")); } },
        { "cdata_sections_of_4_mb",
            [] { return package(filledWith("<w:x><![CDATA[", 4 << 20, "]]></w:x>")); } },
        { "comments_as_long_as_allowed",
            [] { return package(filledWith("<!--", R::kMaxCommentBytes, "-->")); } },
        { "processing_instructions_as_long_as_allowed",
            [] { return package(filledWith("<?pi ", R::kMaxCommentBytes, "?>")); } },
        { "cdata_sections_as_long_as_allowed",
            [] {
                return package(filledWith("<w:x><![CDATA[", R::kMaxCdataBytes + 11, "]]></w:x>"));
            } },
        // A style sheet instruction naming windows-1251 before text in UTF-8.
        { "utf8_after_a_style_sheet_naming_windows_1251",
            [] {
                const QByteArray xml = documentXml(paragraphs(10'000, "Первый абзац главы."));
                return packageOfPart("<?xml-stylesheet href=\"a.xsl\" encoding=\"windows-1251\"?>"
                    + xml.sliced(xml.indexOf("<w:document")));
            } },
        // As small as a word processor would let them be: the files of a few megabytes that
        // unfold into a million definitions.
        { "million_list_definitions",
            [] {
                const QByteArray definitions = QByteArray("<w:abstractNum/>").repeated(500'000)
                    + QByteArray("<w:num/>").repeated(500'000);
                return package(paragraphs(1, "слово"),
                    { { docx::kNumberingPart, wordXml("numbering", definitions) } });
            } },
        { "million_styles",
            [] {
                return package(paragraphs(1, "слово"),
                    { { docx::kStylesPart,
                        wordXml("styles", QByteArray("<w:style/>").repeated(1'000'000)) } });
            } },
        // Past the document part's cap, and within it: refused for its size, or as it is read.
        { "250_mb_of_empty_elements",
            [] {
                return package(
                    "<w:p>" + QByteArray("<w:proofErr/>").repeated(19'230'000) + "</w:p>");
            } },
        { "90_mb_of_empty_elements",
            [] {
                return package(
                    "<w:p>" + QByteArray("<w:proofErr/>").repeated(6'900'000) + "</w:p>");
            } },
        { "text_element_of_250_mb",
            [] {
                return package("<w:p><w:r><w:t>" + QByteArray("я").repeated(125'000'000)
                    + "</w:t></w:r></w:p>");
            } },
        { "text_element_of_90_mb",
            [] {
                return package("<w:p><w:r><w:t>" + QByteArray("я").repeated(45'000'000)
                    + "</w:t></w:r></w:p>");
            } },
        // A part that is nothing but comments, instructions or text the import leaves out, each
        // of them far from the next element: a left import must stop inside such a part too.
        { "95_mib_of_comments",
            [] {
                const QByteArray comment = "<!-- примечание автора -->";
                return package(
                    comment.repeated((qint64(95) << 20) / comment.size()) + paragraphs(1, "слово"));
            } },
        { "95_mib_of_processing_instructions",
            [] {
                const QByteArray instruction = "<?mso-application progid=\"Word.Document\"?>";
                return package(instruction.repeated((qint64(95) << 20) / instruction.size())
                    + paragraphs(1, "слово"));
            } },
        { "90_mb_of_deleted_text",
            [] {
                const QByteArray deleted = "<w:del><w:r><w:delText>"
                    + QByteArray("я").repeated(DocxPackageReader::kMaxPieceCharacters)
                    + "</w:delText></w:r></w:del>";
                return package(
                    "<w:p>" + deleted.repeated(45) + "<w:r><w:t>слово</w:t></w:r></w:p>");
            } },
        { "million_zip_entries",
            [] {
                QList<DocxZip::Part> parts { { docx::kDocumentPart, documentXml({}) } };
                for (int i = 0; i < 1'000'000; ++i)
                    parts.append({ QStringLiteral("m/%1").arg(i), {} });
                return DocxZip::build(parts);
            } },
        // What one start tag may carry: the reader checks each attribute against those before
        // it, and looks every prefix up through the declarations in scope.
        { "one_tag_of_20000_attributes", [] { return package(paragraphWithAttributes(20'000)); } },
        { "one_tag_of_80000_attributes", [] { return package(paragraphWithAttributes(80'000)); } },
        // The same tags in UTF-16: counted as the text they are.
        { "one_tag_of_80000_attributes_in_utf16",
            [] { return packageIn(QStringConverter::Utf16LE, paragraphWithAttributes(80'000)); } },
        { "50000_namespaces_over_99000_paragraphs",
            [] {
                // After the prefixes the text uses, so that each of its elements is looked up
                // through all of them.
                QByteArray xml = documentXml(paragraphs(99'000, "слово"));
                xml.replace(
                    "\"><w:body>", "\"" + attributeList(50'000, "xmlns:n", "urn:n") + "><w:body>");
                return DocxZip::build(
                    { { docx::kContentTypesPart, "<Types/>" }, { docx::kDocumentPart, xml } });
            } },
        // Tags at their limits, in as many as all the file's attributes allow, and elements and
        // attributes at their limits with a root of many declarations: the most tags can cost.
        { "32_attributes_on_every_tag_to_the_attribute_limit",
            [] {
                const QByteArray tag = "<w:x" + attributeList(32, "a", {}) + "/>";
                return package("<w:p>" + tag.repeated(R::kMaxAttributes / 32 - 1) + "</w:p>");
            } },
        // Tags as busy as allowed, as many as the reader's checks allow, and as many as the
        // attributes would allow, refused at the checks.
        { "512_attributes_on_every_tag_to_the_check_limit",
            [] {
                const qint64 checks = qint64(R::kMaxTagAttributes) * (R::kMaxTagAttributes - 1) / 2;
                const QByteArray tag = "<w:x" + attributeList(R::kMaxTagAttributes, "a", {}) + "/>";
                return package(
                    "<w:p>" + tag.repeated(R::kMaxAttributeChecks / checks - 1) + "</w:p>");
            } },
        { "512_attributes_on_every_tag_to_the_attribute_limit",
            [] {
                const QByteArray tag = "<w:x" + attributeList(R::kMaxTagAttributes, "a", {}) + "/>";
                return package("<w:p>" + tag.repeated(R::kMaxAttributes / R::kMaxTagAttributes - 1)
                    + "</w:p>");
            } },
        { "64_namespaces_on_every_tag_to_the_declaration_limit",
            [] {
                const QByteArray tag
                    = "<w:x" + attributeList(R::kMaxTagNamespaces, "xmlns:n", "u") + "/>";
                return package("<w:p>"
                    + tag.repeated(R::kMaxNamespaceDeclarations / R::kMaxTagNamespaces - 1)
                    + "</w:p>");
            } },
        { "elements_and_attributes_at_their_limits",
            [] { return package(elementsAndAttributesAtTheirLimits()); } },
        { "elements_and_attributes_at_their_limits_under_64_namespaces",
            [] {
                QByteArray xml = documentXml(elementsAndAttributesAtTheirLimits());
                xml.replace("\"><w:body>",
                    "\"" + attributeList(R::kMaxTagNamespaces - 2, "xmlns:n", "urn:n")
                        + "><w:body>");
                return DocxZip::build(
                    { { docx::kContentTypesPart, "<Types/>" }, { docx::kDocumentPart, xml } });
            } },
        { "text_part_of_tags_as_long_as_allowed",
            [] {
                const QByteArray tag
                    = "<w:x w:v=\"" + QByteArray(int(R::kMaxTagBytes) - 13, '0') + "\"/>";
                return package("<w:p>"
                    + tag.repeated(R::kMaxDocumentPartBytes / R::kMaxTagBytes - 1) + "</w:p>");
            } },
        // Every count of the markup at its limit in one part, which each alone is not: refused
        // for the work the reading would take, in UTF-8 and in UTF-32.
        { "markup_at_every_limit_at_once", [] { return package(markupAtEveryLimit()); } },
        { "markup_at_every_limit_at_once_in_utf32",
            [] { return packageIn(QStringConverter::Utf32BE, markupAtEveryLimit()); } },
        // A directory far longer than its end record says.
        { "directory_of_200003_records_declared_as_3", [] { return lyingDirectory(200'003); } },
        { "directory_of_1000003_records_declared_as_3", [] { return lyingDirectory(1'000'003); } },
        { "two_parts_of_200_mb",
            [] {
                return test::rawZip({ { docx::kDocumentPart.toUtf8(), test::deflatedZeros(200),
                                          true, test::zerosCrc(200), 200u << 20 },
                    { docx::kStylesPart.toUtf8(), test::deflatedZeros(200), true,
                        test::zerosCrc(200), 200u << 20 } });
            } },
        { "2_gb_declared_as_it_is",
            [] {
                return test::rawZip({ { docx::kDocumentPart.toUtf8(), test::deflatedZeros(2047),
                    true, 0, 2047u << 20 } });
            } },
        { "2_gb_declared_as_2_kb",
            [] {
                return test::rawZip(
                    { { docx::kDocumentPart.toUtf8(), test::deflatedZeros(2047), true, 0, 2048 } });
            } },
        { "20000_nested_insertions",
            [] {
                return package("<w:p>" + QByteArray("<w:ins>").repeated(20'000)
                    + "<w:r><w:t>слово</w:t></w:r>" + QByteArray("</w:ins>").repeated(20'000)
                    + "</w:p>");
            } },
        { "900000_paragraphs", [] { return package(QByteArray("<w:p/>").repeated(900'000)); } },
        { "101000_paragraphs", [] { return package(paragraphs(101'000, "слово")); } },
        { "99000_paragraphs", [] { return package(paragraphs(99'000, "слово за словом")); } },
        { "10_1_million_characters",
            [] { return package(paragraphs(10'100, QByteArray("я").repeated(1000))); } },
        { "260000_runs",
            [] {
                return package("<w:p>"
                    + QByteArray(
                        "<w:r><w:rPr><w:b/></w:rPr><w:t>а</w:t></w:r><w:r><w:t>б</w:t></w:r>")
                          .repeated(130'000)
                    + "</w:p>");
            } },
        { "million_page_breaks_in_a_paragraph",
            [] {
                return package("<w:p><w:r><w:t>а</w:t>"
                    + QByteArray("<w:br w:type=\"page\"/>").repeated(1'000'000)
                    + "<w:t>б</w:t></w:r></w:p>");
            } },
        // Page breaks as many as the elements allow: in one paragraph, where each is an offset
        // kept until the paragraph ends, and each a paragraph of its own, which gives no block
        // and so is held by no limit of the chapter's.
        { "page_breaks_in_a_paragraph_to_the_element_limit",
            [] {
                return package("<w:p><w:r><w:t>а</w:t>"
                    + QByteArray("<w:br w:type=\"page\"/>").repeated(R::kMaxElements - 1000)
                    + "<w:t>б</w:t></w:r></w:p>");
            } },
        { "paragraphs_of_a_page_break_to_the_element_limit",
            [] {
                return package(
                    QByteArray("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>")
                        .repeated((R::kMaxElements - 1000) / 3)
                    + paragraphs(1, "слово"));
            } },
        { "every_part_at_its_limits",
            [rels] {
                // As many elements as allowed, and every part as large as its cap, most of it
                // in pieces of text as long as allowed: refused for the work it would take once
                // the reading has taken as much as any file may.
                const auto filler = [](qint64 bytes) {
                    QByteArray text;
                    const qint64 piece = 4 * R::kMaxPieceCharacters;
                    for (qint64 left = bytes; left > 0; left -= piece)
                        text += "<w:x>" + QByteArray(int(std::min(left, piece)), ' ') + "</w:x>";
                    return text;
                };
                const qint64 elements = R::kMaxElements - 1000;
                const QByteArray empty = "<w:proofErr/>";
                const QByteArray body
                    = "<w:p>" + empty.repeated(elements) + "<w:r><w:t>слово</w:t></w:r></w:p>";
                const qint64 room = R::kMaxDocumentPartBytes - body.size() - 4096;
                return package(body + filler(room),
                    { { docx::kStylesPart,
                          wordXml("styles", filler(R::kMaxStylesPartBytes - 4096)) },
                        { docx::kNumberingPart,
                            wordXml("numbering",
                                filler(DocxZip::kMaxPackageBytes - R::kMaxDocumentPartBytes
                                    - R::kMaxStylesPartBytes - 8192)) },
                        { docx::kDocumentRelsPart,
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                            "2006/relationships\"><Relationship Id=\"s\" Type=\""
                                + rels + "styles\" Target=\"styles.xml\"/></Relationships>" } });
            } },
    };
}

// Where the cases' files are written, once per run, or kept in MORVANE_BENCH_WORD_DIR to be read
// again (by a build of another version, to compare).
QString caseFile(const Case &which)
{
    static QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("MORVANE_BENCH_WORD_DIR")
        ? qEnvironmentVariable("MORVANE_BENCH_WORD_DIR")
        : temporary.path();
    const QString path = folder + u'/' + QString::fromLatin1(which.name) + ".docx";
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(which.make());
    }
    return path;
}

// The document part inflated a piece at a time and every token of it read, nothing made of them.
qint64 bareScan(const QByteArray &bytes)
{
    ZipReader archive = DocxZip::open(bytes);
    ZipReader::Stream part = archive.stream(*archive.find(docx::kDocumentPart));
    QXmlStreamReader xml;
    xml.setNamespaceProcessing(true);
    QByteArray piece(qsizetype(64) << 10, Qt::Uninitialized);
    qint64 elements = 0;
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            ++elements;
        if (token == QXmlStreamReader::EndDocument)
            return elements;
        if (token != QXmlStreamReader::Invalid)
            continue;
        const qsizetype got = part.read(piece.data(), piece.size());
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || got == 0)
            return -1;
        xml.addData(QByteArray(piece.constData(), got));
    }
}

// In the child: reads the file, imports it (or scans it), and prints the time of that alone,
// the process's peak memory, whether the file was imported and how many blocks it gave.
int importInChild(const QString &path, bool scan)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    timespec cpu0 {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const double cpuBefore = double(cpu0.tv_sec) * 1e3 + double(cpu0.tv_nsec) / 1e6;
    QElapsedTimer clock;
    clock.start();
    qint64 made = 0;
    bool imported = true;
    // The codec's decoding, with the work the reading counted kept.
    DocxMarkupBudget markup;
    try {
        made = scan ? bareScan(bytes)
                    : DocxToChapter::decode(DocxPackageReader::read(bytes, nullptr, &markup),
                        QStringLiteral("chapter-word-bench"), QStringLiteral("Файл"))
                          .blocks()
                          .size();
    } catch (const WordFormatException &) {
        imported = false;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    timespec cpu {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::printf("%.1f %.1f %d %lld %.1f %lld %lld %lld %lld\n", ms, residentMiB(),
        imported ? 1 : 0, qlonglong(made),
        double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6 - cpuBefore,
        qlonglong(markup.work()), qlonglong(markup.elements()), qlonglong(markup.attributes()),
        qlonglong(markup.text()));
    return 0;
}

// In the child: reads the file and imports it on a thread of its own, leaves the import after
// `leaveAfterMs`, as closing the book does, and prints how long the import went on after that,
// the process's peak memory, and whether the import was still going (1) or had ended before.
int leaveInChild(const QString &path, int leaveAfterMs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    std::atomic_bool stop = false;
    bool left = false;
    QElapsedTimer clock;
    clock.start();
    qint64 ended = 0;
    std::thread reader([&] {
        try {
            DocxWordDocumentCodec().decode(
                bytes, QStringLiteral("chapter-word-bench"), QStringLiteral("Файл"), &stop);
        } catch (const WordImportCanceledException &) {
            left = true;
        } catch (const WordFormatException &) { }
        ended = clock.nsecsElapsed();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(leaveAfterMs));
    const qint64 leftAt = clock.nsecsElapsed();
    stop = true;
    reader.join();
    const double ms = left ? double(ended - leftAt) / 1e6 : 0;
    std::printf("%.1f %.1f %d 0\n", ms, residentMiB(), left ? 1 : 0);
    return 0;
}

struct ChildFigures
{
    double ms = -1;
    double peakMiB = -1;
    bool imported = false;
    qint64 made = 0;
    double cpuMs = -1;
    qint64 work = 0;
    qint64 elements = 0;
    qint64 attributes = 0;
    qint64 text = 0;
};

ChildFigures runChild(const QString &file, bool scan, int leaveAfterMs = -1)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFile), file);
    if (scan)
        environment.insert(QString::fromLatin1(kChildScan), QStringLiteral("1"));
    if (leaveAfterMs >= 0)
        environment.insert(QString::fromLatin1(kChildLeave), QString::number(leaveAfterMs));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return { figures.value(0).toDouble(), figures.value(1).toDouble(), figures.value(2) == "1",
        figures.value(3).toLongLong(), figures.value(4).toDouble(), figures.value(5).toLongLong(), figures.value(6).toLongLong(),
        figures.value(7).toLongLong(), figures.value(8).toLongLong() };
}

const Case &caseNamed(const char *name);

// The processor time of the longest novel the import admits, in this run: no file may cost
// more than half as much again.
double largestNovelCpuMs()
{
    static const double ms = [] {
        const QString file = caseFile(caseNamed("real_novel_at_the_character_limit"));
        std::vector<double> cpus;
        for (int i = 0; i < 3; ++i)
            cpus.push_back(runChild(file, false).cpuMs);
        return median(cpus);
    }();
    return ms;
}

void BM_WordImport(benchmark::State &state, const Case &which)
{
    const QString file = caseFile(which);
    const bool novel = QByteArray(which.name).startsWith("real_novel");
    std::vector<double> times;
    std::vector<double> scans;
    std::vector<double> cpus;
    double peak = 0;
    ChildFigures last;
    for (auto _ : state) {
        last = runChild(file, false);
        if (last.ms < 0)
            state.SkipWithError("the child process failed");
        times.push_back(last.ms);
        cpus.push_back(last.cpuMs);
        peak = std::max(peak, last.peakMiB);
        if (novel)
            scans.push_back(runChild(file, true).ms);
    }
    state.counters["import_ms"] = median(times);
    state.counters["cpu_ms"] = median(cpus);
    state.counters["peak_mib"] = peak;
    state.counters["imported"] = last.imported ? 1 : 0;
    state.counters["blocks"] = double(last.made);
    state.counters["file_mib"] = double(QFileInfo(file).size()) / (1 << 20);
    state.counters["work"] = double(last.work);
    state.counters["elements"] = double(last.elements);
    state.counters["attributes"] = double(last.attributes);
    state.counters["text_mib"] = double(last.text) / (1 << 20);
    state.counters["work_vs_allowance_ratio"] = double(last.work) / double(DocxPackageReader::kMaxWork);
    state.counters["cpu_vs_largest_novel_ratio"] = median(cpus) / largestNovelCpuMs();
    state.counters["time_vs_goal_ratio"] = median(times) / kGoalMs;
    state.counters["peak_vs_goal_ratio"] = peak / kGoalMiB;
    if (novel) {
        state.counters["scan_ms"] = median(scans);
        state.counters["import_vs_scan_ratio"] = median(times) / median(scans);
    }
}

// How long an import goes on once it is left (the book closes) in the middle of the file.
void BM_WordImportLeft(benchmark::State &state, const Case &which)
{
    const QString file = caseFile(which);
    std::vector<double> times;
    ChildFigures last;
    for (auto _ : state) {
        last = runChild(file, false, kLeaveAfterMs);
        if (last.ms < 0)
            state.SkipWithError("the child process failed");
        times.push_back(last.ms);
    }
    state.counters["left_ms"] = median(times);
    state.counters["was_going"] = last.imported ? 1 : 0;
    state.counters["left_vs_goal_ratio"] = median(times) / kLeaveGoalMs;
}

const QList<Case> &allCases()
{
    static const QList<Case> all = cases();
    return all;
}

const Case &caseNamed(const char *name)
{
    for (const Case &which : allCases()) {
        if (qstrcmp(which.name, name) == 0)
            return which;
    }
    std::abort();
}

// ---- A chapter at the character limit, in memory ------------------------------------------------

constexpr const char *kChildMemory = "MORVANE_BENCH_WORD_MEMORY";
constexpr const char *kChildSource = "MORVANE_BENCH_WORD_SOURCE";

// A novel as long as a chapter may be (9.9 million characters, 1.35 million words), as the
// plain markup of a word processor that writes a run per change of look: paragraphs of about 60
// words, a word in italics now and then, a heading every 35 paragraphs.
QByteArray chapterAtTheLimitDocument()
{
    std::mt19937 random(1359);
    const QStringList &sentences = novelSentences();
    const auto run = [](const QString &text, bool italic) {
        return QByteArray("<w:r>") + (italic ? "<w:rPr><w:i/></w:rPr>" : "")
            + "<w:t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r>";
    };
    QByteArray body;
    qint64 characters = 0;
    for (int chapter = 1; characters < DocxPackageReader::kMaxCharacters - 120'000; ++chapter) {
        body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"
            + run(QStringLiteral("Глава %1").arg(chapter), false) + "</w:p>";
        for (int p = 0; p < 35; ++p) {
            QStringList words;
            while (words.size() < 60)
                words += sentences[int(random() % sentences.size())].split(u' ');
            const qsizetype italic = qsizetype(random() % words.size());
            body += "<w:p>" + run(words.mid(0, italic).join(u' ') + u' ', false)
                + run(words[italic] + u' ', true) + run(words.mid(italic + 1).join(u' '), false)
                + "</w:p>";
            characters += words.join(u' ').size();
        }
    }
    return package(body);
}

// The chapter's text as a QTextEdit takes it: its paragraphs, a line each.
QString plainTextOf(const MorvaneDocument &chapter)
{
    QStringList paragraphs;
    paragraphs.reserve(chapter.blocks().size());
    for (const MorvaneBlock &block : chapter.blocks())
        paragraphs.append(block.text());
    return paragraphs.join(u'\n');
}

MorvaneDocument importedChapter(const QByteArray &docx)
{
    return DocxWordDocumentCodec().decode(
        docx, QStringLiteral("chapter-word-bench"), QStringLiteral("Длинный роман"));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process's peak memory, its memory before the step and now that the step is done (in MiB),
// and the characters held, for the parent to read.
// Last, its memory once the heap's free pages have gone back to the system, as the program gives
// them back once an import has ended and the author has left it alone.
void printWeight(double before, qint64 characters)
{
    const double settled = residentMiB("VmRSS:");
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%.1f %.1f %lld %.1f %.1f %.1f\n", residentMiB(), before, qlonglong(characters),
        settled, residentMiB("VmRSS:"), double(heap.uordblks + heap.hblkhd) / (1 << 20));
}

// In the child: does `step` with the file `source` (the Word file, the chapter's file, or its
// text), keeping what the program keeps once it is done, and prints the process's peak memory and
// its memory before the step, in MiB, and the characters held.
int weighInChild(const QString &step, const QString &source, int argc, char **argv)
{
    // The window system the tests use: no screen, the same widgets.
    std::vector<char *> arguments(argv, argv + argc);
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    arguments.insert(arguments.begin() + 1, { platform, offscreen });
    int count = int(arguments.size());
    QApplication application(count, arguments.data());
    const double before = residentMiB("VmRSS:");
    qint64 characters = 0;
    if (step.startsWith(QLatin1String("qtextedit"))) {
        QTextEdit edit;
        edit.setPlainText(QString::fromUtf8(fileBytes(source)));
        edit.resize(900, 1000);
        edit.show();
        // Laid out to its end, as the program lays out every page of a chapter.
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        QApplication::processEvents();
        edit.document()->documentLayout()->documentSize();
        characters = edit.document()->characterCount();
        printWeight(before, characters);
        return 0;
    }
    MorvaneDocument chapter;
    if (step.startsWith(QLatin1String("open_text"))) {
        // The very text the QTextEdit holds, a paragraph a line, with nothing read before it.
        QList<MorvaneBlock> blocks;
        const QString text = QString::fromUtf8(fileBytes(source));
        for (const QStringView line : QStringView(text).split(u'\n'))
            blocks.append(MorvaneBlock::plain(QStringLiteral("block-%1").arg(blocks.size()),
                MorvaneBlockType::paragraph, line.toString()));
        chapter = MorvaneDocument(QStringLiteral("chapter"), QStringLiteral("Длинный роман"), blocks);
    } else if (step == QLatin1String("read") || step == QLatin1String("read_tree")) {
        const QByteArray text = fileBytes(source);
        chapter = step == QLatin1String("read")
            ? DocumentJsonCodec::decodeText(text)
            : DocumentJsonCodec::decode(*json::parse(text));
    } else {
        chapter = importedChapter(fileBytes(source));
    }
    for (const MorvaneBlock &block : chapter.blocks())
        characters += block.text().size();
    if (step == QLatin1String("import_write")) {
        // Into a book's folder, as the program adds the chapter to the book.
        const QTemporaryDir folder;
        ProjectWorkspace(folder.path()).writeChapter(chapter);
    } else if (step == QLatin1String("import_write_whole")) {
        benchmark::DoNotOptimize(DocumentJsonCodec::encodeText(chapter));
    } else if (step == QLatin1String("import_write_tree")) {
        benchmark::DoNotOptimize(json::toProjectText(DocumentJsonCodec::encode(chapter)));
    } else if (step.startsWith(QLatin1String("open"))) {
        MorvaneEditorController controller(chapter);
        VirtualizedDocumentEditorSettings settings;
        settings.geometry = PageSetup().geometry();
        settings.chapterTitle = chapter.title();
        // The editor as it was, holding every layout whole, beside it as it is.
        if (step.endsWith(QLatin1String("_holding_all_layouts"))) {
            settings.heldLayoutCharacters = BlockLayoutCache::kHoldAll;
            settings.usedLayoutCharacters = BlockLayoutCache::kHoldAll;
        }
        VirtualizedDocumentEditor editor(&controller, settings);
        editor.resize(900, 1000);
        editor.show();
        // Laid out whole over the window's turns, then read through page by page to the end, as
        // the QTextEdit is laid out to its end.
        while (editor.layouts().size() < chapter.blocks().size())
            QApplication::processEvents();
        QScrollBar *scroll = editor.verticalScrollBar();
        for (int value = 0; value < scroll->maximum(); value += int(editor.pitch())) {
            scroll->setValue(value);
            QApplication::processEvents();
        }
        scroll->setValue(scroll->maximum());
        QApplication::processEvents();
        printWeight(before, characters);
        return 0;
    }
    printWeight(before, characters);
    return 0;
}

struct Weight
{
    double peakMiB = -1;
    double beforeMiB = -1;
    qint64 characters = 0;
    double settledMiB = -1;
    double givenBackMiB = -1;
    // What the heap holds in use (its mappings of large buffers too) once its free pages have
    // gone back.
    double inUseMiB = -1;
};

Weight weigh(const QString &step, const QString &source)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildMemory), step);
    environment.insert(QString::fromLatin1(kChildSource), source);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return { figures.value(0).toDouble(), figures.value(1).toDouble(),
        figures.value(2).toLongLong(), figures.value(3).toDouble(), figures.value(4).toDouble(),
        figures.value(5).toDouble() };
}

// Each step's peak beside the bare QTextEdit's (*_vs_qtextedit_ratio), from processes that both
// start with a QApplication; what the step added above that start (*_added_mib) as well.
void BM_ChapterAtTheLimitInMemory(benchmark::State &state)
{
    static const Case document { "chapter_at_the_character_limit", chapterAtTheLimitDocument };
    const QString docx = caseFile(document);
    // The chapter's file and its text, made once beside the Word file, and a line of the text.
    const QString stored = docx + QStringLiteral(".json");
    const QString text = docx + QStringLiteral(".txt");
    const QString line = docx + QStringLiteral(".line.txt");
    if (!QFileInfo::exists(stored) || !QFileInfo::exists(text) || !QFileInfo::exists(line)) {
        const MorvaneDocument chapter = importedChapter(fileBytes(docx));
        QFile json(stored);
        QFile plain(text);
        QFile first(line);
        if (!json.open(QIODevice::WriteOnly) || !plain.open(QIODevice::WriteOnly)
            || !first.open(QIODevice::WriteOnly)
            || json.write(DocumentJsonCodec::encodeText(chapter)) < 0
            || plain.write(plainTextOf(chapter).toUtf8()) < 0
            || first.write(chapter.blocks().constFirst().text().toUtf8()) < 0)
            state.SkipWithError("the chapter's files could not be written");
    }
    struct Step
    {
        const char *name;
        const QString &source;
    };
    const Step steps[] = { { "qtextedit", text }, { "qtextedit_holding_a_line", line },
        { "import", docx }, { "import_write", docx }, { "import_write_whole", docx },
        { "import_write_tree", docx }, { "read", stored }, { "read_tree", stored },
        { "open", docx }, { "open_text", text }, { "open_text_holding_all_layouts", text },
        { "open_text_holding_a_line", line } };
    std::map<QString, Weight> weights;
    const QStringList only = qEnvironmentVariable("MORVANE_BENCH_WORD_MEMORY_STEPS")
                                 .split(u',', Qt::SkipEmptyParts);
    for (auto _ : state) {
        for (const Step &step : steps) {
            if (!only.isEmpty() && !only.contains(QString::fromLatin1(step.name)))
                continue;
            const Weight weight = weigh(QString::fromLatin1(step.name), step.source);
            if (weight.peakMiB < 0)
                state.SkipWithError("a child process failed");
            Weight &kept = weights[QString::fromLatin1(step.name)];
            if (weight.peakMiB > kept.peakMiB)
                kept = weight;
        }
    }
    const Weight &bare = weights[QStringLiteral("qtextedit")];
    state.counters["characters"] = double(weights[QStringLiteral("import")].characters);
    state.counters["qtextedit_peak_mib"] = bare.peakMiB;
    state.counters["qtextedit_added_mib"] = bare.peakMiB - bare.beforeMiB;
    state.counters["qtextedit_settled_mib"] = bare.settledMiB;
    state.counters["qtextedit_given_back_mib"] = bare.givenBackMiB;
    for (const Step &step : steps) {
        if (QByteArray(step.name) == "qtextedit")
            continue;
        const Weight &weight = weights[QString::fromLatin1(step.name)];
        const std::string name = step.name;
        state.counters[name + "_peak_mib"] = weight.peakMiB;
        state.counters[name + "_added_mib"] = weight.peakMiB - weight.beforeMiB;
        state.counters[name + "_vs_qtextedit_ratio"] = weight.peakMiB / bare.peakMiB;
        state.counters[name + "_settled_mib"] = weight.settledMiB;
        state.counters[name + "_settled_vs_qtextedit_ratio"] = weight.settledMiB / bare.settledMiB;
        // Set against the QTextEdit's as it stays: a program of a bare QTextEdit gives nothing back.
        state.counters[name + "_given_back_mib"] = weight.givenBackMiB;
        state.counters[name + "_given_back_vs_qtextedit_ratio"]
            = weight.givenBackMiB / bare.settledMiB;
        state.counters[name + "_heap_in_use_mib"] = weight.inUseMiB;
    }
    // The chapter's own cost, above the same program holding a line: the editor's fonts and
    // page furniture are the program's, loaded with any chapter, as the QTextEdit's are its own.
    const Weight &bareLine = weights[QStringLiteral("qtextedit_holding_a_line")];
    const Weight &editorLine = weights[QStringLiteral("open_text_holding_a_line")];
    state.counters["qtextedit_chapter_peak_mib"] = bare.peakMiB - bareLine.peakMiB;
    state.counters["qtextedit_chapter_settled_mib"] = bare.settledMiB - bareLine.settledMiB;
    for (const char *step : { "open", "open_text", "open_text_holding_all_layouts" }) {
        const Weight &weight = weights[QString::fromLatin1(step)];
        const std::string name = step;
        state.counters[name + "_chapter_peak_mib"] = weight.peakMiB - editorLine.peakMiB;
        state.counters[name + "_chapter_given_back_mib"]
            = weight.givenBackMiB - editorLine.givenBackMiB;
        state.counters[name + "_chapter_peak_vs_qtextedit_ratio"]
            = (weight.peakMiB - editorLine.peakMiB) / (bare.peakMiB - bareLine.peakMiB);
        state.counters[name + "_chapter_given_back_vs_qtextedit_ratio"]
            = (weight.givenBackMiB - editorLine.givenBackMiB)
            / (bare.settledMiB - bareLine.settledMiB);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildMemory))
        return weighInChild(qEnvironmentVariable(kChildMemory), qEnvironmentVariable(kChildSource),
            argc, argv);
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kChildFile) && qEnvironmentVariableIsSet(kChildLeave))
        return leaveInChild(
            qEnvironmentVariable(kChildFile), qEnvironmentVariableIntValue(kChildLeave));
    if (qEnvironmentVariableIsSet(kChildFile))
        return importInChild(
            qEnvironmentVariable(kChildFile), qEnvironmentVariableIsSet(kChildScan));
    const QList<Case> &all = allCases();
    for (const Case &which : all) {
        benchmark::RegisterBenchmark(which.name, BM_WordImport, which)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    // The files that cost most per element, the longest import that is not refused, and the
    // parts far from their next element.
    for (const Case &which : all) {
        static const QList<QByteArray> left { "real_novel_500000_words",
            "real_novel_at_the_character_limit", "250_mib_of_empty_stored_deflate_blocks",
            "250_mib_of_empty_fixed_deflate_blocks", "95_mib_of_references_in_skipped_attributes",
            "95_mib_of_references_in_deleted_text", "every_part_at_its_limits",
            "elements_and_attributes_at_their_limits", "text_part_of_tags_as_long_as_allowed",
            "markup_at_every_limit_at_once", "95_mib_of_comments",
            "95_mib_of_processing_instructions", "90_mb_of_deleted_text",
            "real_novel_400000_words_in_utf16", "text_part_at_its_cap_in_utf32",
            "comments_as_long_as_allowed", "processing_instructions_as_long_as_allowed",
            "cdata_sections_as_long_as_allowed",
            "utf7_declared_after_70000_spaces_a_tag_of_80000_attributes",
            "bom_and_utf7_declared_after_1100_spaces_a_tag_of_80000_attributes",
            "utf7_declared_as_long_as_allowed_a_tag_of_80000_attributes", "comments_of_4_mb",
            "processing_instructions_of_4_mb", "cdata_sections_of_4_mb" };
        if (left.contains(which.name)) {
            benchmark::RegisterBenchmark(
                QByteArray("left_after_300_ms:") + which.name, BM_WordImportLeft, which)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    benchmark::RegisterBenchmark("chapter_at_the_character_limit_in_memory",
        BM_ChapterAtTheLimitInMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
