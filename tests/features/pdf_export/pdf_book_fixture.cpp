/*
 * Builds small books in memory for the PDF tests: text goes into blocks, blocks into chapters, and
 * chapters into a book on the pocket page. Blocks and chapters take their ids from one counter
 * kept for the whole process, so no two share a number, and the ids a test sees depend on what was
 * built before it.
 */
#include "pdf_book_fixture.h"

#include <QStringList>

namespace morvane::test {

namespace {

const QStringList kSentences {
    QStringLiteral(
        "Осенью в старом саду становилось тихо, и только ветер шевелил последние листья."),
    QStringLiteral("Она долго стояла у окна, глядя, как над рекой медленно поднимается туман."),
    QStringLiteral("Вечерами отец читал вслух, а мы слушали, забывая о холодном чае."),
    QStringLiteral("Письмо пришло через неделю, короткое и сухое, без единого тёплого слова."),
    QStringLiteral("Дорога к станции шла через лес, и в сумерках её было легко потерять."),
};

int blockCounter = 0;

} // namespace

PageSetup pocketPage()
{
    return PageSetup(148, 210, 20, 20, 20, 20);
}

MorvaneBlock pdfBlock(const QString &text, MorvaneBlockType type, const Json &metadata)
{
    return MorvaneBlock(QStringLiteral("block-%1").arg(++blockCounter), type,
        { MorvaneTextRun(text) }, MorvaneMetadata(metadata));
}

MorvaneBlock pdfBlock(QList<MorvaneTextRun> runs, MorvaneBlockType type)
{
    return MorvaneBlock(QStringLiteral("block-%1").arg(++blockCounter), type, std::move(runs));
}

MorvaneDocument pdfChapter(const QList<MorvaneBlock> &blocks)
{
    return MorvaneDocument(
        QStringLiteral("chapter-%1").arg(++blockCounter), QStringLiteral("Глава"), blocks);
}

PdfBook pdfBook(const QList<MorvaneDocument> &chapters, const QString &title, const QString &author)
{
    return PdfBook { title, author, chapters, pocketPage() };
}

QString russianProse(int count)
{
    QStringList words;
    // Whole sentences are added until there are enough words, then the surplus is cut. The first
    // sentence has 12 words, so a count of 14 gives that sentence, "№1" and "Она"; a count of 0
    // gives an empty string.
    for (int sentence = 0; words.size() < count; ++sentence) {
        words.append(kSentences.at(sentence % kSentences.size()).split(u' '));
        words.append(QStringLiteral("№%1").arg(sentence + 1));
    }
    return words.mid(0, count).join(u' ');
}

} // namespace morvane::test
