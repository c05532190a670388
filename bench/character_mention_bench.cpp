// The mention index of a whole novel: 500,000 words of Russian prose in 40 chapters where 60
// characters appear under their names, aliases and case forms. Each figure is set against the
// least the same work can cost, measured in the same run:
// - a full build against one pass that lower-cases every block, which any case-insensitive
//   search must at least read; the goal is under 300 ms. The same search written as one
//   regular expression per character is measured too, for scale;
// - the rebuild after one chapter changed, with the other chapters read again as separate values
//   (as from their files), against comparing every block's text and lower-casing the changed
//   chapter once; the goal is under 10 ms.
#include "core/text/russian_word_forms.h"
#include "features/characters/domain/character_mention.h"
#include "support/median_millis.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

using namespace morvane;

namespace {

const QStringList kSentences = {
    "шла по размытой дороге к старому дому, где когда-то жила её бабушка.",
    "Ветер гнал по полю прошлогодние листья, и они шуршали под ногами, как бумага.",
    "думала о брате, о его письмах, которые приходили всё реже и реже.",
    "В окнах соседнего дома горел свет, хотя там давно никто не жил.",
    "«Ты опять опоздала», — сказал отец, не поднимая глаз от газеты.",
    "Собака залаяла у калитки, потом замолчала и ушла в темноту сада.",
    "К вечеру небо затянуло тучами, и первые капли застучали по крыше веранды.",
    "долго стоял у окна, глядя на пустую улицу, и ничего не говорил.",
    "Утром в деревне пахло дымом, мокрой землёй и свежим хлебом из пекарни.",
    "Письмо лежало на столе нераспечатанным уже третий день.",
    "удивило, что дверь была не заперта, а в прихожей стояли чужие сапоги.",
    "Старик рассказывал о войне спокойно, будто читал вслух чужую книгу.",
};

const QStringList kFirstNames = { "Анна", "Марина", "Ольга", "Вера", "Нина", "Елена", "Ирина",
    "Татьяна", "Мария", "Софья", "Дарья", "Полина", "Алиса", "Жанна", "Лидия" };
const QStringList kLastNames = { "Кравцова", "Лебедева", "Соколова", "Морозова" };

QList<BookCharacter> cast()
{
    QList<BookCharacter> characters;
    for (int i = 0; i < 60; ++i) {
        BookCharacter::Fields fields;
        fields.id = QStringLiteral("char-%1").arg(i);
        fields.name
            = kFirstNames[i % kFirstNames.size()] + u' ' + kLastNames[i / kFirstNames.size()];
        // Authors name their characters by the first name too, and some by a nickname.
        fields.aliases = { kFirstNames[i % kFirstNames.size()] };
        if (i % 3 == 0)
            fields.aliases.append(
                kFirstNames[i % kFirstNames.size()].left(3) + QStringLiteral("уля"));
        characters.append(BookCharacter(std::move(fields)));
    }
    return characters;
}

// Prose where a sentence often opens with a character's name or one of its case forms.
ChapterDocumentList novel(const QList<BookCharacter> &characters)
{
    QRandomGenerator random(20261213);
    QList<QStringList> forms;
    for (const BookCharacter &character : characters) {
        QStringList some { character.name(), character.name().section(u' ', 0, 0) };
        for (const QString &form :
            approximateRussianNameForms(character.name().section(u' ', 0, 0)))
            some.append(form.left(1).toUpper() + form.mid(1));
        some += character.aliases();
        forms.append(some);
    }
    ChapterDocumentList chapters;
    int words = 0;
    for (int c = 0; c < 40; ++c) {
        QList<MorvaneBlock> blocks;
        for (int b = 0; words < (c + 1) * 12500; ++b) {
            QString text;
            for (int s = 0; s < 6; ++s) {
                if (random.bounded(3) == 0) {
                    const QStringList &some = forms[random.bounded(forms.size())];
                    text += some[random.bounded(some.size())] + u' ';
                    ++words;
                }
                const QString &sentence = kSentences[random.bounded(kSentences.size())];
                text += sentence + u' ';
                words += int(sentence.count(u' ')) + 1;
            }
            blocks.append(MorvaneBlock::plain(
                QStringLiteral("c%1-b%2").arg(c).arg(b), MorvaneBlockType::paragraph, text));
        }
        const QString id = QStringLiteral("chapter-%1").arg(c);
        chapters.append({ id, MorvaneDocument(id, id, blocks) });
    }
    return chapters;
}

// The same chapters as separate values, as when each is read again from its file.
ChapterDocumentList readAgain(const ChapterDocumentList &chapters)
{
    ChapterDocumentList copies;
    for (const auto &[id, document] : chapters) {
        QList<MorvaneBlock> blocks;
        for (const MorvaneBlock &block : document.blocks())
            blocks.append(MorvaneBlock::plain(
                block.id(), block.type(), QString(block.text().constData(), block.text().size())));
        copies.append({ id, MorvaneDocument(id, id, blocks) });
    }
    return copies;
}

qsizetype lowerCaseAll(const MorvaneDocument &document)
{
    qsizetype sink = 0;
    for (const MorvaneBlock &block : document.blocks())
        sink += block.text().toLower().size();
    return sink;
}

// One case-insensitive regular expression per character over every block: the search written
// the plain way.
qsizetype regexPerCharacter(
    const ChapterDocumentList &chapters, const QList<BookCharacter> &characters)
{
    qsizetype found = 0;
    for (const BookCharacter &character : characters) {
        QStringList keys { character.name().toLower() };
        for (const QString &alias : character.aliases())
            keys.append(alias.toLower());
        for (const QString &source : QStringList { character.name() } + character.aliases())
            keys += approximateRussianNameForms(source);
        std::sort(keys.begin(), keys.end(),
            [](const QString &a, const QString &b) { return a.size() > b.size(); });
        QStringList escaped;
        for (const QString &key : keys)
            escaped.append(QRegularExpression::escape(key));
        const QRegularExpression expression(QStringLiteral("(?<![\\p{L}\\p{N}_])(?:")
                + escaped.join(u'|') + QStringLiteral(")(?![\\p{L}\\p{N}_])"),
            QRegularExpression::CaseInsensitiveOption
                | QRegularExpression::UseUnicodePropertiesOption);
        for (const auto &[id, document] : chapters) {
            for (const MorvaneBlock &block : document.blocks()) {
                auto matches = expression.globalMatch(block.text());
                while (matches.hasNext()) {
                    matches.next();
                    ++found;
                }
            }
        }
    }
    return found;
}

void BM_FullBuild(benchmark::State &state)
{
    const QList<BookCharacter> characters = cast();
    const ChapterDocumentList chapters = novel(characters);
    qsizetype sink = 0;
    double ours = 0;
    for (auto _ : state) {
        ours = medianMillis(
            5, [&] { sink += buildCharacterMentionIndex(chapters, characters).totalMentions(); });
        state.SetIterationTime(ours / 1e3);
    }
    const double lowering = medianMillis(5, [&] {
        for (const auto &[id, document] : chapters)
            sink += lowerCaseAll(document);
    });
    const double regex = medianMillis(1, [&] { sink += regexPerCharacter(chapters, characters); });
    benchmark::DoNotOptimize(sink);
    state.counters["mentions"]
        = double(buildCharacterMentionIndex(chapters, characters).totalMentions());
    state.counters["ours_ms"] = ours;
    state.counters["lowercase_pass_ms"] = lowering;
    state.counters["vs_lowercase_pass_ratio"] = ours / lowering;
    state.counters["regex_per_character_ms"] = regex;
}
BENCHMARK(BM_FullBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RefreshAfterOneChapter(benchmark::State &state)
{
    const QList<BookCharacter> characters = cast();
    const ChapterDocumentList chapters = novel(characters);
    CharacterMentionScanner scanner;
    qsizetype sink = scanner.build(chapters, characters).totalMentions();
    // Every refresh reads the book again and finds one chapter changed by one paragraph.
    std::vector<ChapterDocumentList> versions;
    for (int i = 0; i < 7; ++i) {
        ChapterDocumentList book = readAgain(chapters);
        auto &[id, document] = book[17];
        QList<MorvaneBlock> blocks = document.blocks();
        blocks[3] = MorvaneBlock::plain(blocks[3].id(), blocks[3].type(),
            blocks[3].text() + QStringLiteral(" Анна Кравцова вернулась %1.").arg(i));
        document = MorvaneDocument(id, id, blocks);
        versions.push_back(std::move(book));
    }
    double ours = 0;
    for (auto _ : state) {
        int version = 0;
        ours = medianMillis(7, [&] {
            sink += scanner.build(versions[size_t(version++)], characters).totalMentions();
        });
        state.SetIterationTime(ours / 1e3);
    }
    const double floor = medianMillis(7, [&] {
        const ChapterDocumentList &book = versions.back();
        for (qsizetype c = 0; c < book.size(); ++c) {
            const QList<MorvaneBlock> &now = book[c].second.blocks();
            const QList<MorvaneBlock> &before = chapters[c].second.blocks();
            for (qsizetype b = 0; b < now.size(); ++b)
                sink += now[b].text() == before[b].text();
        }
        sink += lowerCaseAll(book[17].second);
    });
    benchmark::DoNotOptimize(sink);
    state.counters["ours_ms"] = ours;
    state.counters["compare_and_lowercase_ms"] = floor;
    state.counters["vs_compare_and_lowercase_ratio"] = ours / floor;
}
BENCHMARK(BM_RefreshAfterOneChapter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
