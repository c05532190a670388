/*
 * Derives page titles and word counts from a chapter's blocks. pageTitles builds one table of
 * headings and walks the pages through it, while pageTitle fetches the blocks of a single page and
 * stops at the first heading with text. Either result goes to selectedPageTitle, which turns a
 * missing title into a numbered one.
 */
#include "features/workspace/domain/page_titles.h"

#include <QHash>

namespace morvane {

QList<std::optional<QString>> pageTitles(const MorvaneDocument &document,
                                         const QList<QStringList> &pages)
{
    // Holds headings only, so an id of another kind of block and an unknown id are skipped alike
    // below.
    QHash<QString, QString> headings;
    for (const MorvaneBlock &block : document.blocks()) {
        if (block.type() == MorvaneBlockType::heading)
            headings.insert(block.id(), block.text());
    }
    QList<std::optional<QString>> titles;
    titles.reserve(pages.size());
    for (const QStringList &page : pages) {
        std::optional<QString> title;
        for (const QString &id : page) {
            const auto heading = headings.constFind(id);
            if (heading == headings.cend())
                continue;
            const QString trimmed = heading->trimmed();
            if (!trimmed.isEmpty()) {
                title = trimmed;
                break;
            }
        }
        // Appended even without a title, to keep titles index for index with pages.
        titles.append(title);
    }
    return titles;
}

std::optional<QString> pageTitle(const QStringList &pageIds,
                                 const std::function<const MorvaneBlock *(const QString &)> &blockOf)
{
    for (const QString &id : pageIds) {
        const MorvaneBlock *block = blockOf(id);
        if (!block || block->type() != MorvaneBlockType::heading)
            continue;
        const QString trimmed = block->text().trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

QString selectedPageTitle(const QList<std::optional<QString>> &titles, int page)
{
    // The range check guards titles.at: with 3 titles, page 3 reads index 2, while pages 0 and 4
    // get the numbered title.
    return selectedPageTitle(page >= 1 && page <= titles.size() ? titles.at(page - 1) : std::nullopt, page);
}

QString selectedPageTitle(const std::optional<QString> &title, int page)
{
    return title ? *title : QStringLiteral("Страница ") + QString::number(page);
}

int textWordCount(QStringView text)
{
    // A word counts at its first character, so " a  bc " gives 2 and blank text 0.
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

int documentWordCount(const MorvaneDocument &document)
{
    int words = 0;
    for (const MorvaneBlock &block : document.blocks())
        words += textWordCount(block.text());
    return words;
}

} // namespace morvane
