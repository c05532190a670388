/*
 * Builds a WordprocessingML package in memory from random draws over the given sentences. One
 * generator feeds the choice of sentences, the cuts between runs, the italics and the revision
 * ids, so a draw added or removed changes what comes after it. The chapters gather in the body
 * while footnotes and comments gather in buffers of their own, tied to the body by ids. At the end
 * the buffers are wrapped in their root elements and become parts.
 */
#include "support/word_novel.h"

#include "features/word/infrastructure/docx_names.h"

#include <random>
#include <utility>

namespace morvane::test {
namespace {

// Masked to 24 bits, the number has at most six digits and is padded to eight: 0xABCDE gives
// 000ABCDE.
QByteArray hex(std::mt19937 &random)
{
    return QByteArray::number(quint32(random()) & 0xFFFFFF, 16).toUpper().rightJustified(8, '0');
}

const QByteArray kWordRoot
    = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The root's name comes without its prefix: hdr gives w:hdr at both ends. The inside goes in as it
// is, so its text must be escaped already.
QByteArray wordPart(const char *root, const QByteArray &inside)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:") + root
        + " " + kWordRoot + ">" + inside + "</w:" + root + ">";
}

} // namespace

// The sentences must not be empty: a pick is taken modulo their number. The word count is checked
// between paragraphs only, so it may be passed: sentences of eight words make paragraphs of 64,
// and a request for 100 words ends with 128. Headings count as characters but not as words.
WordNovel wordNovel(
    const QStringList &sentences, qint64 words, NovelMarkup markup, qint64 maxCharacters)
{
    // The seed is fixed and the generator local, so equal arguments give an equal novel.
    std::mt19937 random(2024);
    WordNovel novel;
    const bool desktop = markup == NovelMarkup::desktop;
    const QByteArray look = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
                            "w:cs=\"Times New Roman\"/><w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/>"
                            "<w:lang w:val=\"ru-RU\"/>";
    // Without xml:space="preserve" a reader may drop the space that ends a run, and the words of
    // two runs would join.
    const auto run = [&](const QString &text, bool italic) {
        const QByteArray escaped = text.toHtmlEscaped().toUtf8();
        if (desktop)
            return "<w:r w:rsidRPr=\"" + hex(random) + "\"><w:rPr>"
                + (italic ? QByteArray("<w:i/>") : QByteArray()) + look
                + "</w:rPr><w:t xml:space=\"preserve\">" + escaped + "</w:t></w:r>";
        return "<w:r w:rsidR=\"" + hex(random) + "\">"
            + (italic ? QByteArray("<w:rPr><w:i/><w:iCs/></w:rPr>") : QByteArray())
            + "<w:t xml:space=\"preserve\">" + escaped + "</w:t></w:r>";
    };
    // Leaves the paragraph open: the caller adds the runs and the closing tag. The text must hold
    // a bare w:pPr tag, which the heading replaces to add its style.
    const auto paragraphOpen = [&] {
        if (desktop)
            return "<w:p w:rsidR=\"00D4E5F6\" w:rsidRDefault=\"00D4E5F6\"><w:pPr><w:spacing "
                   "w:after=\"0\" w:line=\"360\" w:lineRule=\"auto\"/><w:ind "
                   "w:firstLine=\"709\"/><w:rPr>"
                + look + "</w:rPr></w:pPr>";
        return "<w:p w14:paraId=\"" + hex(random) + "\" w14:textId=\"" + hex(random)
            + "\" w:rsidR=\"" + hex(random) + "\" w:rsidRDefault=\"" + hex(random)
            + "\" w:rsidP=\"" + hex(random)
            + "\"><w:pPr><w:ind w:firstLine=\"709\"/><w:jc w:val=\"both\"/></w:pPr>";
    };
    QByteArray footnotes;
    QByteArray comments;
    // Numbers the comments, from 0; the footnotes have their own count, raised before use and so
    // starting at 1.
    int notes = 0;
    int footnoteCount = 0;
    // What the notes add to the chapter, each after its mark and a space: kept within the limit.
    qint64 noteCharacters = 0;
    for (int chapter = 1; novel.words < words; ++chapter) {
        const QString heading = QStringLiteral("Глава %1").arg(chapter);
        if (novel.characters + noteCharacters + heading.size() > maxCharacters)
            break;
        novel.body += paragraphOpen().replace("<w:pPr>", "<w:pPr><w:pStyle w:val=\"Heading1\"/>")
            + run(heading, false) + "</w:p>";
        novel.characters += heading.size();
        bool full = false;
        for (int p = 0; p < 35 && novel.words < words && !full; ++p) {
            QStringList paragraphWords;
            // Whole sentences are added until there are 60 words or more: nine sentences of seven
            // words make 63.
            while (paragraphWords.size() < 60)
                paragraphWords += sentences[int(random() % sentences.size())].split(u' ');
            // Every run ends in a space: the paragraph's text is its words, each with one.
            qint64 characters = 0;
            for (const QString &word : std::as_const(paragraphWords))
                characters += word.size() + 1;
            // Checked before the paragraph is opened, so that one which does not fit leaves no
            // half-written markup. Reaching the limit exactly is allowed.
            if (novel.characters + noteCharacters + characters > maxCharacters) {
                full = true;
                break;
            }
            novel.body += paragraphOpen();
            for (qsizetype w = 0; w < paragraphWords.size();) {
                const qsizetype take = desktop ? 1 + qsizetype(random() % 3)
                                               : 2 + qsizetype(random() % 4);
                // mid() stops at the end of the list, so the last run may be shorter than drawn:
                // at word 60 of 61, a draw of three gives one word.
                const QString text = paragraphWords.mid(w, take).join(u' ') + u' ';
                const bool italic = random() % 40 == 0;
                if (desktop) {
                    const bool marked = random() % 12 == 0;
                    if (marked)
                        novel.body += "<w:proofErr w:type=\"spellStart\"/>";
                    novel.body += run(text, italic);
                    if (marked)
                        novel.body += "<w:proofErr w:type=\"spellEnd\"/>";
                } else if (random() % 400 == 0) {
                    // A comment on the run, kept by the writer and left by the import.
                    const QByteArray id = QByteArray::number(notes);
                    // The range's start, its end, the reference and the entry in the comments part
                    // must all carry the same id.
                    novel.body += "<w:commentRangeStart w:id=\"" + id + "\"/>" + run(text, italic)
                        + "<w:commentRangeEnd w:id=\"" + id + "\"/><w:r><w:rPr><w:rStyle "
                        "w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"" + id
                        + "\"/></w:r>";
                    comments += "<w:comment w:id=\"" + id
                        + "\" w:author=\"Редактор\" w:date=\"2024-03-01T10:00:00Z\"><w:p><w:r>"
                          "<w:t>Проверить.</w:t></w:r></w:p></w:comment>";
                    ++notes;
                } else {
                    novel.body += run(text, italic);
                }
                w += take;
            }
            // Paragraphs 5, 17 and 29 of a chapter, counted from zero, qualify. The note's text
            // has 18 characters, so 32 leaves 14 for its mark and spaces. This paragraph's own
            // characters are added to the check because the novel's total takes them in only
            // below.
            if (!desktop && p % 12 == 5
                && novel.characters + noteCharacters + characters + 32 < maxCharacters) {
                // A footnote at the end of some paragraphs; its text follows the chapter's.
                const QByteArray id = QByteArray::number(++footnoteCount);
                novel.body += "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr>"
                              "<w:footnoteReference w:id=\""
                    + id + "\"/></w:r>";
                footnotes += "<w:footnote w:id=\"" + id
                    + "\"><w:p><w:r><w:t>Примечание автора.</w:t></w:r></w:p></w:footnote>";
                noteCharacters += 32;
            }
            novel.body += "</w:p>";
            novel.words += paragraphWords.size();
            novel.characters += characters;
        }
        if (full)
            break;
    }
    novel.parts = { { docx::kContentTypesPart, "<Types/>" },
        { docx::kDocumentPart,
            wordPart("document", "<w:body>" + novel.body + "<w:sectPr/></w:body>") } };
    if (!desktop) {
        novel.parts += { { docx::kFootnotesPart, wordPart("footnotes", footnotes) },
            { QStringLiteral("word/comments.xml"), wordPart("comments", comments) },
            { QStringLiteral("word/header1.xml"),
                wordPart("hdr",
                    "<w:p><w:pPr><w:pStyle w:val=\"Header\"/><w:jc w:val=\"right\"/></w:pPr>"
                    "<w:r><w:t>Длинный роман</w:t></w:r></w:p>") } };
    }
    return novel;
}

} // namespace morvane::test
