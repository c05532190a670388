/*
 * Checks how a page, given as a list of block ids, gets its title from the headings of a chapter,
 * and how the words of a chapter are counted. Titles are worked out twice, for the whole list of
 * pages and page by page through a lookup callback, and both results must agree. A page without a
 * title falls back to its number, counted from 1.
 */
#include "features/workspace/domain/page_titles.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

MorvaneBlock heading(const QString &id, const QString &text)
{
    return MorvaneBlock::plain(id, MorvaneBlockType::heading, text);
}

MorvaneBlock titledParagraph(const QString &id, const QString &text)
{
    return MorvaneBlock::plain(id, MorvaneBlockType::paragraph, text);
}

} // namespace

class TestPageTitles : public QObject
{
    Q_OBJECT

private slots:
    // The first heading that says something names its page; blank headings and paragraphs do not.
    void eachPageIsNamedByItsFirstHeadingWithText()
    {
        const MorvaneDocument chapter(QStringLiteral("c"), QStringLiteral("Глава"),
                                      {heading("h1", "  Утро  "), titledParagraph("p1", "Туман."),
                                       heading("h2", "   "), heading("h3", "Полдень"),
                                       titledParagraph("p2", "Жара."), heading("h4", "Вечер")});
        // The third page holds only a paragraph and the last only an id the chapter does not have.
        // Both keep an empty entry, so the index of a title stays the index of its page.
        const auto titles = pageTitles(
            chapter, {{"h1", "p1"}, {"h2", "h3", "p2"}, {"p2"}, {"h4"}, {"unknown"}});
        QCOMPARE(titles, (QList<std::optional<QString>>{QString("Утро"), QString("Полдень"),
                                                         std::nullopt, QString("Вечер"),
                                                         std::nullopt}));
        // Page numbers count from 1: 2 reads titles.at(1), 3 finds an empty entry, and 9 lies past
        // the five entries, so the last two give the numbered name.
        QCOMPARE(selectedPageTitle(titles, 2), QStringLiteral("Полдень"));
        QCOMPARE(selectedPageTitle(titles, 3), QStringLiteral("Страница 3"));
        QCOMPARE(selectedPageTitle(titles, 9), QStringLiteral("Страница 9"));

        // One page at a time, its blocks looked up by id, names it as the whole list does; the
        // blocks of other pages are not looked at.
        const QList<QStringList> pages {{"h1", "p1"}, {"h2", "h3", "p2"}, {"p2"}, {"h4"}, {"unknown"}};
        for (qsizetype i = 0; i < pages.size(); ++i) {
            QStringList looked;
            const auto title = pageTitle(pages.at(i), [&](const QString &id) -> const MorvaneBlock * {
                looked.append(id);
                for (const MorvaneBlock &block : chapter.blocks()) {
                    if (block.id() == id)
                        return &block;
                }
                return nullptr;
            });
            QCOMPARE(title, titles.at(i));
            QVERIFY(looked.size() <= pages.at(i).size());
            QCOMPARE(selectedPageTitle(title, int(i) + 1), selectedPageTitle(titles, int(i) + 1));
        }
    }

    void wordsAreCountedBetweenRunsOfSpace()
    {
        const MorvaneDocument chapter(QStringLiteral("c"), QStringLiteral("Глава"),
                                      {titledParagraph("a", "  Он   шёл\tпо\nдороге — долго. "),
                                       titledParagraph("b", "   "), heading("c", "Конец")});
        // Six words from the first block, where the dash standing alone counts as one, none from
        // the blank block and one from the heading. The chapter's own title is not added.
        QCOMPARE(documentWordCount(chapter), 7);
    }
};

MORVANE_TEST(TestPageTitles)
#include "tst_page_titles.moc"
