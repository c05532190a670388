/*
 * Builds a chapter from two fixed sentence lists, choosing by index arithmetic instead of chance,
 * so equal arguments give equal text on every run. Each paragraph takes whole sentences until it
 * reaches a word target, then may get one draft sentence.
 */
#include "support/russian_prose.h"

#include <QStringList>

namespace morvane {
namespace {

const QStringList kSentences {
    QStringLiteral("Осенью в старом саду становилось тихо, и только ветер шевелил последние листья на яблонях."),
    QStringLiteral("Она долго стояла у окна, глядя, как над рекой медленно поднимается туман."),
    QStringLiteral("Никто в деревне уже не помнил, кто посадил первую яблоню, но каждый берёг её."),
    QStringLiteral("Вечерами отец читал вслух, а мы слушали, забывая о холодном чае и о завтрашних заботах."),
    QStringLiteral("Письмо пришло через неделю, короткое и сухое, без единого тёплого слова."),
    QStringLiteral("Дорога к станции шла через лес, и в сумерках её было легко потерять."),
    QStringLiteral("Он вернулся поздно, снял промокшее пальто и молча сел у печки, не глядя на нас."),
    QStringLiteral("Соседские дети бегали по лужам, и их звонкие голоса долетали до самого берега."),
    QStringLiteral("Бабушка говорила, что в такие ночи нельзя открывать ставни, и мы ей верили."),
    QStringLiteral("Утром на траве лежал иней, а над крышами тянулся серый дым из печных труб."),
    QStringLiteral("Я понял тогда, что прошлое не возвращается, сколько бы мы ни звали его по имени."),
};

const QStringList kDraftSentences {
    QStringLiteral("Карамазов пришол домой позно и долго не мог уснуть."),
    QStringLiteral("Аглая сказала, что завтра обезательно напишет ему письмо из Твери."),
    QStringLiteral("Мы ждали Ферапонта до вечира, но он так и не пришёл."),
};

} // namespace

MorvaneDocument novelChapter(int paragraphs, int misspeltEvery)
{
    QList<MorvaneBlock> blocks;
    for (int i = 0; i < paragraphs; ++i) {
        QStringList sentences;
        int blockWords = 0;
        // (i * 7) % 14 is 0 for even i and 7 for odd i, so the target is 25 or 32 words. Paragraph
        // 0 takes sentences 0 and 3: 14 + 15 = 29 words.
        for (int s = 0; blockWords < 25 + (i * 7) % 14; ++s) {
            // The step 3 shares no factor with the 11 sentences, so a paragraph could repeat one
            // only after using them all.
            const QString &sentence = kSentences.at((i * 5 + s * 3) % kSentences.size());
            sentences.append(sentence);
            blockWords += int(sentence.count(u' ')) + 1;
        }
        // The first test also keeps % from dividing by zero. With misspeltEvery at 4, paragraphs
        // 0, 4, 8 and 12 get draft sentences 0, 1, 2 and 0.
        if (misspeltEvery > 0 && i % misspeltEvery == 0)
            sentences.append(kDraftSentences.at(i / misspeltEvery % kDraftSentences.size()));
        blocks.append(MorvaneBlock::plain(QStringLiteral("morvane-block-%1").arg(i),
            MorvaneBlockType::paragraph, sentences.join(u' ')));
    }
    return MorvaneDocument(QStringLiteral("chapter"), QStringLiteral("Глава"), blocks);
}

} // namespace morvane
