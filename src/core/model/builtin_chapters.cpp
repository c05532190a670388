/*
 * Builds two ready-made chapters from literals. Both open with a chapter label and a heading that
 * repeats the document's title, followed by paragraphs. The blank one is a new value on each call,
 * its ids made from the caller's suffix, while the sample has fixed ids and is built once, then
 * shared by reference.
 */
#include "core/model/builtin_chapters.h"

namespace morvane {

// A suffix of "x7" gives the chapter "chapter-x7-001" with the blocks "chapter-label-x7",
// "chapter-title-x7" and "paragraph-x7-001". The suffix goes in unchecked, so equal suffixes give
// equal ids.
MorvaneDocument blankChapter(const QString &suffix)
{
    const QString title = QStringLiteral("Новая глава");
    // The last block is a paragraph with no text, so the chapter has a body block from the start.
    return MorvaneDocument(QStringLiteral("chapter-") + suffix + QStringLiteral("-001"), title,
        {
            MorvaneBlock::plain(QStringLiteral("chapter-label-") + suffix,
                MorvaneBlockType::chapterLabel, QStringLiteral("ГЛАВА I")),
            MorvaneBlock::plain(
                QStringLiteral("chapter-title-") + suffix, MorvaneBlockType::heading, title),
            MorvaneBlock::plain(QStringLiteral("paragraph-") + suffix + QStringLiteral("-001"),
                MorvaneBlockType::paragraph, QString()),
        });
}

const MorvaneDocument &sampleChapter()
{
    // Built on the first call, which C++ makes safe when threads race to it, and kept until the
    // program ends, so callers may hold the reference.
    static const MorvaneDocument chapter(QStringLiteral("chapter-004"), QStringLiteral("Чаепитие"),
        {
            MorvaneBlock::plain(QStringLiteral("chapter-label"), MorvaneBlockType::chapterLabel,
                QStringLiteral("ГЛАВА IV")),
            MorvaneBlock::plain(QStringLiteral("chapter-title"), MorvaneBlockType::heading,
                QStringLiteral("Чаепитие")),
            MorvaneBlock::plain(QStringLiteral("paragraph-1"), MorvaneBlockType::paragraph,
                QStringLiteral("Стол стоял под старой липой, там, где сад уже начинал переходить "
                               "в лес. На белой скатерти дрожали солнечные пятна, а чашки были "
                               "расставлены так тщательно, словно гостей ожидали задолго до их "
                               "появления.")),
            MorvaneBlock::plain(QStringLiteral("paragraph-2"), MorvaneBlockType::paragraph,
                QStringLiteral("Вера остановилась у калитки. Из дома не доносилось ни звука, "
                               "только серебряная ложка иногда касалась края фарфоровой чашки. "
                               "Этот тихий звон казался ей приглашением, хотя за столом пока "
                               "никого не было.")),
            MorvaneBlock::plain(QStringLiteral("paragraph-3"), MorvaneBlockType::paragraph,
                QStringLiteral("— Вы всё-таки пришли, — сказал голос за её спиной. Совсем не "
                               "тот, который она ожидала услышать.")),
            MorvaneBlock::plain(QStringLiteral("paragraph-4"), MorvaneBlockType::paragraph,
                QStringLiteral("Она обернулась медленно, стараясь не выдать удивления. У дорожки "
                               "стоял человек в светлом пальто и держал в руках нераспечатанное "
                               "письмо.")),
        });
    return chapter;
}

} // namespace morvane
