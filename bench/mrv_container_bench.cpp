// Sealing and opening a whole book: 500,000 words in 200 chapters, with and without a history of
// about 40 MB (already compressed, like git objects). Each figure is set against a baseline
// measured in the same run (*_ratio):
// - encode against its floor: deflate of every file at the codec's level plus AES-256-GCM of the
//   result, nothing else;
// - opening the content with the history against the same book without it;
// - packing a working folder after one chapter changed, with the history against without it.
#include "core/io/atomic_file.h"
#include "core/model/document_json_codec.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/mrv_zip_archive.h"
#include "features/project/infrastructure/project_workspace.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

using namespace morvane;

namespace {

constexpr int kChapters = 200;
constexpr int kWordsPerChapter = 2500;
constexpr int kWordsPerBlock = 25;
constexpr int kHistoryFiles = 400;
constexpr int kHistoryFileBytes = 100 * 1024;

const ProjectKey kKey(QByteArray(ProjectKey::kSize, 'b'));

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString word(quint32 &seed)
{
    static const QStringList words = { "сад", "липа", "скатерть", "чашки", "гостей", "калитки",
        "звука", "ложка", "фарфор", "звон", "приглашение", "голос", "спиной", "пальто", "письмо",
        "дорожка", "медленно", "тихий", "и", "в", "не", "на", "она", "что", "как", "это" };
    seed = seed * 1664525u + 1013904223u;
    return words.at(int((seed >> 8) % quint32(words.size())));
}

MorvaneDocument chapter(int index, int edit = 0)
{
    quint32 seed = quint32(index) * 7919u + 1u;
    QList<MorvaneBlock> blocks;
    for (int b = 0; b < kWordsPerChapter / kWordsPerBlock; ++b) {
        QString text;
        for (int w = 0; w < kWordsPerBlock; ++w)
            text += (w ? QStringLiteral(" ") : QString()) + word(seed);
        if (b == 0 && edit)
            text += QStringLiteral(" правка %1").arg(edit);
        blocks.append(MorvaneBlock::plain(QStringLiteral("morvane-block-%1-%2").arg(index).arg(b),
            MorvaneBlockType::paragraph, text + u'.'));
    }
    return MorvaneDocument(
        QStringLiteral("chapter-%1").arg(index), QStringLiteral("Глава %1").arg(index + 1), blocks);
}

QList<MorvaneProjectBundle::Entry> contentEntries()
{
    QList<MorvaneProjectBundle::Entry> entries { { "manifest.json",
        "{\n  \"format\": \"morvane-project\",\n  \"schemaVersion\": 1\n}\n" } };
    QStringList order;
    for (int i = 0; i < kChapters; ++i) {
        const MorvaneDocument document = chapter(i);
        entries.append({ ProjectWorkspace::documentPath(document.id()),
            DocumentJsonCodec::encodeText(document) });
        order.append(document.id());
    }
    entries.append({ "content/order.json",
        json::toProjectText(
            Json { { "schemaVersion", 1 }, { "documents", json::fromStringList(order) } }) });
    return entries;
}

QList<MorvaneProjectBundle::Entry> historyEntries()
{
    QList<MorvaneProjectBundle::Entry> entries { { ".git/HEAD", "ref: refs/heads/main\n" } };
    QRandomGenerator random(42);
    for (int i = 0; i < kHistoryFiles; ++i) {
        QByteArray bytes(kHistoryFileBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        entries.append(
            { QStringLiteral(".git/objects/%1/%2").arg(i % 256, 2, 16, QChar('0')).arg(i), bytes });
    }
    return entries;
}

// Deflate of every file at the codec's level and AES-256-GCM of what it gives: the work no
// packing can avoid.
double floorMs(const QList<MorvaneProjectBundle::Entry> &entries)
{
    const auto start = Clock::now();
    QByteArray compressed;
    for (const auto &entry : entries)
        compressed += qCompress(entry.bytes, MrvZipArchive::kDeflateLevel);
    benchmark::DoNotOptimize(MrvSectionCipher::seal(compressed, kKey, "aad"));
    return millisecondsSince(start);
}

void BM_Encode(benchmark::State &state)
{
    const bool withHistory = state.range(0) != 0;
    const MorvaneProjectBundle bundle(
        withHistory ? contentEntries() + historyEntries() : contentEntries());
    const MrvContainerCodec codec;
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        floor += floorMs(bundle.entries());
        const auto start = Clock::now();
        benchmark::DoNotOptimize(codec.encodeInPlace(bundle, kKey));
        ours += millisecondsSince(start);
    }
    state.counters["encode_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["encode_to_floor_ratio"] = ours / floor;
    state.counters["megabytes"] = double(bundle.byteCount()) / 1e6;
}

void BM_DecodeContent(benchmark::State &state)
{
    const MrvContainerCodec codec;
    const MorvaneProjectBundle content(contentEntries());
    const QByteArray bare = codec.encodeInPlace(content, kKey);
    const QByteArray full
        = codec.encodeInPlace(MorvaneProjectBundle(contentEntries() + historyEntries()), kKey);
    double with = 0;
    double without = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(codec.decodeContent(bare, kKey));
        without += millisecondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(codec.decodeContent(full, kKey));
        with += millisecondsSince(start);
    }
    state.counters["with_history_ms"] = with / double(state.iterations());
    state.counters["without_history_ms"] = without / double(state.iterations());
    state.counters["with_to_without_history_ratio"] = with / without;
}

// A working folder packed once, then timed: change one chapter, pack again.
struct PackedFolder
{
    explicit PackedFolder(bool withHistory)
    {
        workspace.restoreFrom(MorvaneProjectBundle(
            withHistory ? contentEntries() + historyEntries() : contentEntries()));
        history = MrvProjectStore::packFolder(request()).history;
    }

    MrvProjectStore::PackRequest request() const
    {
        return { dir.path() + "/work", dir.path() + "/book.mrv", kKey.rawBytes(), history, false, {} };
    }

    // Milliseconds spent sealing the folder, and then writing the file.
    std::pair<double, double> packAfterEdit(int edit)
    {
        const MorvaneDocument changed = chapter(edit % kChapters, edit);
        ProjectWorkspace::writeDocumentFile(
            workspace.absolutePath(ProjectWorkspace::documentPath(changed.id())), changed);
        auto start = Clock::now();
        const MrvProjectStore::SealedFolder sealed = MrvProjectStore::sealFolder(request());
        const double sealing = millisecondsSince(start);
        start = Clock::now();
        writeFileAtomically(request().projectFile, sealed.parts());
        resealed += sealed.history.section.constData() != history.section.constData();
        history = sealed.history;
        return { sealing, millisecondsSince(start) };
    }

    QTemporaryDir dir;
    ProjectWorkspace workspace { dir.path() + "/work" };
    SealedHistory history;
    int resealed = 0;
};

// The whole packing, and its sealing part alone (reading the folder, deflate and encryption of
// what changed, carrying the history section): the file write that remains is the durable copy
// of every byte of the file, history included, and grows with it.
void BM_PackAfterOneChapterChanged(benchmark::State &state)
{
    PackedFolder bare(false);
    PackedFolder full(true);
    double sealWith = 0, sealWithout = 0, writeWith = 0, writeWithout = 0;
    int edit = 0;
    for (auto _ : state) {
        ++edit;
        const auto [sealBare, writeBare] = bare.packAfterEdit(edit);
        const auto [sealFull, writeFull] = full.packAfterEdit(edit);
        sealWithout += sealBare;
        writeWithout += writeBare;
        sealWith += sealFull;
        writeWith += writeFull;
    }
    const double n = double(state.iterations());
    state.counters["pack_with_history_ms"] = (sealWith + writeWith) / n;
    state.counters["pack_without_history_ms"] = (sealWithout + writeWithout) / n;
    state.counters["pack_with_to_without_history_ratio"]
        = (sealWith + writeWith) / (sealWithout + writeWithout);
    state.counters["seal_with_to_without_history_ratio"] = sealWith / sealWithout;
    state.counters["write_with_history_ms"] = writeWith / n;
    // Must stay 0: an unchanged history is never sealed again.
    state.counters["history_resealed"] = full.resealed;
}

} // namespace

BENCHMARK(BM_Encode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeContent)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PackAfterOneChapterChanged)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
