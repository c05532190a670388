/*
 * Builds repeatable chapters of prose and the small page to show them on. Sentences are picked
 * from a fixed list by arithmetic, with nothing random. The same arguments therefore give the same
 * chapter, and tests can compare editors that were each given one.
 */
#include "page_editor_fixtures.h"

#include <QStringList>

namespace morvane::test {

namespace {

const QStringList kSentences {
    QStringLiteral("Осенью в старом саду становилось тихо, и только ветер шевелил последние листья на яблонях."),
    QStringLiteral("Она долго стояла у окна, глядя, как над рекой поднимается туман."),
    QStringLiteral("Никто в деревне уже не помнил, кто посадил первую яблоню, но каждый берёг её, как берегут старых друзей."),
    QStringLiteral("Вечерами отец читал вслух, а мы слушали, забывая о холодном чае."),
    QStringLiteral("Письмо пришло через неделю, короткое и сухое, без единого тёплого слова."),
    QStringLiteral("Дорога к станции шла через лес, и в сумерках её было легко потерять."),
    QStringLiteral("Он вернулся поздно, снял промокшее пальто и молча сел у печки."),
};

} // namespace

// The start moves on by 3 per seed and wraps round the 7 sentences: seed 2 with 3 sentences takes
// indexes 6, 0 and 1. The seed must not be negative, as at() needs an index from zero up.
QString prose(int sentences, int seed)
{
    QStringList parts;
    for (int i = 0; i < sentences; ++i)
        parts.append(kSentences.at((seed * 3 + i) % kSentences.size()));
    return parts.join(u' ');
}

MorvaneDocument proseChapter(int paragraphs, const QString &id)
{
    QList<MorvaneBlock> blocks { MorvaneBlock::plain(
        QStringLiteral("h"), MorvaneBlockType::heading, QStringLiteral("Глава первая. Сад")) };
    // Lengths run 1, 2, 3, 4 and start over at p4, which is block 5 because the heading comes
    // first. Texts repeat after 28 paragraphs; ids do not.
    for (int i = 0; i < paragraphs; ++i) {
        blocks.append(MorvaneBlock::plain(QStringLiteral("p%1").arg(i),
            MorvaneBlockType::paragraph, prose(1 + i % 4, i)));
    }
    return MorvaneDocument(id, QStringLiteral("Сад"), blocks);
}

PageGeometry smallPage()
{
    return PageGeometry(500, 500, 50, 100, 50, 100, PageGeometry::kPageGap);
}

VirtualizedDocumentEditorSettings settingsFor(const PageGeometry &geometry)
{
    VirtualizedDocumentEditorSettings settings;
    settings.geometry = geometry;
    settings.chapterTitle = QStringLiteral("Сад");
    return settings;
}

} // namespace morvane::test
