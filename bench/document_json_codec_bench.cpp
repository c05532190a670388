// Reading and writing chapters in their stored form: one 25,000-word chapter (about 800 blocks)
// and a 500,000-word book of twenty such chapters. Each figure comes with its floor measured in
// the same run: the JSON library alone parsing or printing the same text (*_ratio = ours / floor).
// Also document comparison as autosave does it: an edited successor against a rebuilt copy.
#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <chrono>

using namespace morvane;

namespace {

// Times converting chapter documents to and from stored JSON text, and comparing two documents.
// Synthetic chapters are built from a seed before any timing starts, so their construction stays
// out of the figures. The decode and encode loops run the bare JSON work and the codec back to
// back on the same chapter, adding each interval to its own running total. Those totals become
// per-chapter times and a ratio once the loop has ended. The library's own reported time spans
// both sides, so the counters are the figures to read.
constexpr int kChapterWords = 25000;
constexpr int kChapterBlocks = 800;
constexpr int kBookChapters = 20;

// Deterministic words of typical Russian length, with the odd character outside the BMP.
QString word(quint32 &seed)
{
    // One entry starts with a character that takes two UTF-16 units, so the text is not purely one
    // unit per character.
    static const QStringList words = { "сад", "липа", "скатерть", "чашки", "гостей", "калитки",
        "звука", "ложка", "фарфор", "звон", "приглашение", "голос", "спиной", "пальто", "письмо",
        "дорожка", "медленно", "тихий", "серебряная", "солнечные", "пятна", "дома", "вечер",
        "𝔸втор", "и", "в", "не", "на", "она", "что", "как", "это" };
    // Unsigned arithmetic wraps at 32 bits, which is what keeps this sequence well defined and the
    // same on each run.
    seed = seed * 1664525u + 1013904223u;
    // The lowest bits of such a generator cycle quickly: with 32 words, taking the seed unshifted
    // would repeat the same 32-word order forever. Dropping eight bits stretches the cycle to 8192
    // draws.
    return words.at(int((seed >> 8) % quint32(words.size())));
}

MorvaneDocument makeChapter(int index)
{
    // Each chapter index gets its own starting seed: 1 for chapter 0, 7920 for chapter 1.
    quint32 seed = quint32(index) * 7919u + 1u;
    // Integer division gives 31 words a block, so a chapter really holds 800 * 31 = 24,800 words.
    const int wordsPerBlock = kChapterWords / kChapterBlocks;
    QList<MorvaneBlock> blocks;
    blocks.reserve(kChapterBlocks);
    for (int b = 0; b < kChapterBlocks; ++b) {
        QString text;
        for (int w = 0; w < wordsPerBlock; ++w) {
            if (w)
                text += (w % 9 == 0) ? QStringLiteral(", ") : QStringLiteral(" ");
            text += word(seed);
        }
        text += u'.';
        const QString id = QStringLiteral("morvane-block-%1-%2").arg(index).arg(b);
        // Order matters: 0 is also a multiple of 37, so the label must be tested first. Quotes
        // fall on blocks 37, 74 and so on up to 777.
        const MorvaneBlockType type = b == 0 ? MorvaneBlockType::chapterLabel
            : b == 1                         ? MorvaneBlockType::heading
            : b % 37 == 0                    ? MorvaneBlockType::blockquote
                                             : MorvaneBlockType::paragraph;
        if (b % 5 == 0) {
            // A styled stretch and a note anchor in every fifth block.
            const qsizetype third = text.size() / 3;
            // The last run takes the remainder of the division, so the runs add up to the whole
            // text: 200 units split into 66, 66 and 68.
            blocks.append(MorvaneBlock(id, type,
                { MorvaneTextRun(text.left(third)),
                    MorvaneTextRun(text.mid(third, third),
                        { "italic", "bold", QStringLiteral("note:note-%1").arg(b) }),
                    MorvaneTextRun(text.mid(2 * third)) },
                MorvaneMetadata(Json { { "textAlign", "justify" }, { "indent", 1 } })));
        } else {
            blocks.append(MorvaneBlock::plain(id, type, text));
        }
    }
    return MorvaneDocument(
        QStringLiteral("chapter-%1").arg(index), QStringLiteral("Глава %1").arg(index + 1), blocks);
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void setFigures(
    benchmark::State &state, const char *name, double oursMs, double floorMs, int chapters)
{
    // Call this after the timing loop, since the iteration count is still zero before it. A total
    // of 4000 ms over 10 iterations of 20 chapters gives 20 ms a chapter.
    const double iterations = double(state.iterations());
    state.counters["per_chapter_ms"] = oursMs / iterations / chapters;
    state.counters["floor_per_chapter_ms"] = floorMs / iterations / chapters;
    state.counters[name] = floorMs > 0 ? oursMs / floorMs : 0;
}

void decode(benchmark::State &state, int chapters)
{
    QList<QByteArray> texts;
    for (int i = 0; i < chapters; ++i)
        texts.append(DocumentJsonCodec::encodeText(makeChapter(i)));
    double oursMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        // Both sides are timed chapter by chapter, so a slow spell of the machine tends to fall on
        // both.
        for (const QByteArray &text : std::as_const(texts)) {
            auto start = Clock::now();
            benchmark::DoNotOptimize(json::parse(text));
            floorMs += millisecondsSince(start);
            start = Clock::now();
            // The temporary result is destroyed at the end of this statement, so the time includes
            // freeing it, as it does for the floor.
            benchmark::DoNotOptimize(DocumentJsonCodec::decodeText(text));
            oursMs += millisecondsSince(start);
        }
    }
    state.counters["bytes_per_chapter"] = double(texts.constFirst().size());
    setFigures(state, "decode_ratio", oursMs, floorMs, chapters);
}

void encode(benchmark::State &state, int chapters)
{
    QList<MorvaneDocument> documents;
    QList<Json> objects;
    for (int i = 0; i < chapters; ++i) {
        documents.append(makeChapter(i));
        // The trees are prepared here so that the floor only prints, while the codec has to start
        // from the document.
        objects.append(DocumentJsonCodec::encode(documents.constLast()));
    }
    double oursMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        for (int i = 0; i < chapters; ++i) {
            auto start = Clock::now();
            benchmark::DoNotOptimize(json::toProjectText(objects.at(i)));
            floorMs += millisecondsSince(start);
            start = Clock::now();
            benchmark::DoNotOptimize(DocumentJsonCodec::encodeText(documents.at(i)));
            oursMs += millisecondsSince(start);
        }
    }
    setFigures(state, "encode_ratio", oursMs, floorMs, chapters);
}

void BM_DecodeChapter(benchmark::State &state)
{
    decode(state, 1);
}
void BM_EncodeChapter(benchmark::State &state)
{
    encode(state, 1);
}
void BM_DecodeBook(benchmark::State &state)
{
    decode(state, kBookChapters);
}
void BM_EncodeBook(benchmark::State &state)
{
    encode(state, kBookChapters);
}

// Autosave compares the live chapter with the last saved one. After an edit the two share every
// untouched block; the floor-free reference is the same comparison against a rebuilt copy, which
// has to look at every character.
void BM_CompareEditedChapter(benchmark::State &state)
{
    const MorvaneDocument saved = makeChapter(0);
    QList<MorvaneBlock> blocks = saved.blocks();
    // Writing through the index detaches this list from the saved chapter, which stays unchanged.
    // Block 400 is one of the styled ones, so its three runs collapse into a single plain run with
    // one more character.
    blocks[kChapterBlocks / 2]
        = blocks.at(kChapterBlocks / 2)
              .withRuns(
                  { MorvaneTextRun(blocks.at(kChapterBlocks / 2).text() + QStringLiteral("!")) });
    const MorvaneDocument edited = saved.withBlocks(blocks);
    // Going through text and back gives a copy that shares no storage with the saved chapter.
    const MorvaneDocument rebuilt
        = DocumentJsonCodec::decodeText(DocumentJsonCodec::encodeText(saved));
    double sharedMs = 0;
    double deepMs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(edited == saved);
        sharedMs += millisecondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(rebuilt == saved);
        deepMs += millisecondsSince(start);
    }
    state.counters["shared_compare_us"] = sharedMs * 1000 / double(state.iterations());
    state.counters["deep_compare_us"] = deepMs * 1000 / double(state.iterations());
    state.counters["shared_to_deep_ratio"] = deepMs > 0 ? sharedMs / deepMs : 0;
}

} // namespace

// No iteration count is fixed, so the library may call a function several times with growing
// counts, repeating its setup each time.
BENCHMARK(BM_DecodeChapter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeChapter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareEditedChapter)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
