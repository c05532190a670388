// The PDF of a whole novel: 500,000 words of Russian prose in 20 chapters, typeset, with its fonts
// embedded, into one document. Set against the bare Qt work the same pages cannot avoid, measured
// in the same run: every paragraph shaped and broken into lines at the same width and type, and
// the lines drawn onto a PDF writer page after page. Memory is the peak the export adds over the
// book already in memory, set against the size of the PDF it produces.
#include "features/pdf_export/infrastructure/morvane_pdf_document_codec.h"
#include "features/pdf_export/infrastructure/pdf_typefaces.h"
#include "support/widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

using namespace morvane;

namespace {

const QStringList kSentences {
    QStringLiteral("Осенью в старом саду становилось тихо, и только ветер шевелил последние листья "
                   "на яблонях."),
    QStringLiteral("Она долго стояла у окна, глядя, как над рекой медленно поднимается туман."),
    QStringLiteral("Никто в деревне уже не помнил, кто посадил первую яблоню, но каждый берёг её."),
    QStringLiteral(
        "Вечерами отец читал вслух, а мы слушали, забывая о холодном чае и о завтрашних заботах."),
    QStringLiteral("Письмо пришло через неделю, короткое и сухое, без единого тёплого слова."),
    QStringLiteral("Дорога к станции шла через лес, и в сумерках её было легко потерять."),
    QStringLiteral(
        "Он вернулся поздно, снял промокшее пальто и молча сел у печки, не глядя на нас."),
    QStringLiteral(
        "Соседские дети бегали по лужам, и их звонкие голоса долетали до самого берега."),
    QStringLiteral("Бабушка говорила, что в такие ночи нельзя открывать ставни, и мы ей верили."),
    QStringLiteral("Утром на траве лежал иней, а над крышами тянулся серый дым из печных труб."),
    QStringLiteral(
        "Я понял тогда, что прошлое не возвращается, сколько бы мы ни звали его по имени."),
};

constexpr int kChapters = 20;
constexpr int kWordsPerChapter = 25000;

// A chapter: its label and heading, then paragraphs of 25 to 38 words, now and then a quotation
// and a few list items.
MorvaneDocument chapter(int number)
{
    QList<MorvaneBlock> blocks;
    blocks.append(MorvaneBlock::plain(QStringLiteral("label-%1").arg(number),
        MorvaneBlockType::chapterLabel, QStringLiteral("ГЛАВА %1").arg(number)));
    blocks.append(MorvaneBlock::plain(QStringLiteral("heading-%1").arg(number),
        MorvaneBlockType::heading, QStringLiteral("Осенний сад")));
    int words = 0;
    for (int i = 0; words < kWordsPerChapter; ++i) {
        QStringList sentences;
        int blockWords = 0;
        for (int s = 0; blockWords < 25 + (i * 7) % 14; ++s) {
            const QString &sentence = kSentences.at((i * 5 + s * 3 + number) % kSentences.size());
            sentences.append(sentence);
            blockWords += int(sentence.count(u' ')) + 1;
        }
        words += blockWords;
        const MorvaneBlockType type = i % 41 == 40 ? MorvaneBlockType::blockquote
            : i % 53 == 52                         ? MorvaneBlockType::unorderedListItem
                                                   : MorvaneBlockType::paragraph;
        blocks.append(MorvaneBlock::plain(
            QStringLiteral("c%1-p%2").arg(number).arg(i), type, sentences.join(u' ')));
    }
    return MorvaneDocument(
        QStringLiteral("chapter-%1").arg(number), QStringLiteral("Глава %1").arg(number), blocks);
}

PdfBook novel()
{
    PdfBook book { QStringLiteral("Осенний сад"), QStringLiteral("Анна Петрова"), {},
        PageSetup(148, 210, 20, 20, 20, 20) };
    for (int i = 1; i <= kChapters; ++i)
        book.documents.append(chapter(i));
    return book;
}

double millisSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Makes the peak resident size start again from the current one.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The floor: the same paragraphs in the body type, shaped and broken into lines at the text
// width, drawn onto a PDF writer with a new page whenever the page is full. No styles, no page
// planning, no running heads.
QByteArray bareQtPdf(const PdfBook &book)
{
    PdfTypefaces::load(loadBundledAsset);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(148, 210), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Literata"));
    font.setPointSizeF(11.5);
    font.setHintingPreference(QFont::PreferNoHinting);
    font = QFont(font, &writer);
    const double margin = 20 * 72 / 25.4;
    const double width = writer.width() - 2 * margin;
    const double bottom = writer.height() - margin;
    double y = margin;
    for (const MorvaneDocument &document : book.documents) {
        for (const MorvaneBlock &block : document.blocks()) {
            QTextLayout layout(block.text(), font, &writer);
            QTextOption option;
            option.setUseDesignMetrics(true);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                const double height = line.ascent() + line.descent();
                if (y + height > bottom) {
                    writer.newPage();
                    y = margin;
                }
                line.setPosition(QPointF(0, y));
                y += height + 3.2;
            }
            layout.endLayout();
            layout.draw(&painter, QPointF(margin, 0));
        }
    }
    painter.end();
    return bytes;
}

void BM_ExportNovelAsPdf(benchmark::State &state)
{
    const PdfBook book = novel();
    const MorvanePdfDocumentCodec codec;
    // Fonts registered and caches warm for both sides before either is timed.
    codec.encode(PdfBook { book.title, book.author, { book.documents.first() }, book.pageSetup });
    bareQtPdf(PdfBook { book.title, book.author, { book.documents.first() }, book.pageSetup });

    double exportMillis = 0;
    double exportPeakMb = 0;
    double pdfMb = 0;
    for (auto _ : state) {
        resetPeakMemory();
        const qint64 before = statusKilobytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = codec.encode(book);
        exportMillis = millisSince(timer);
        exportPeakMb = double(statusKilobytes("VmHWM:") - before) / 1024;
        pdfMb = double(pdf.size()) / (1024 * 1024);
    }
    resetPeakMemory();
    const qint64 before = statusKilobytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const QByteArray bare = bareQtPdf(book);
    const double floorMillis = millisSince(timer);
    const double floorPeakMb = double(statusKilobytes("VmHWM:") - before) / 1024;

    state.counters["export_ms"] = exportMillis;
    state.counters["bare_qt_floor_ms"] = floorMillis;
    state.counters["export_vs_floor_ratio"] = exportMillis / floorMillis;
    state.counters["export_vs_goal_10s_ratio"] = exportMillis / 10000;
    state.counters["pdf_mb"] = pdfMb;
    state.counters["export_peak_mb"] = exportPeakMb;
    state.counters["floor_peak_mb"] = floorPeakMb;
    // The PDF itself is held as bytes; what the export adds beyond it is the working set.
    state.counters["export_peak_vs_pdf_ratio"] = exportPeakMb / pdfMb;
    state.counters["bare_pdf_mb"] = double(bare.size()) / (1024 * 1024);
}

} // namespace

BENCHMARK(BM_ExportNovelAsPdf)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv);
}
