#include "features/workspace/domain/page_titles.h"

#include <QHash>

namespace morvane {

QList<std::optional<QString>> pageTitles(const MorvaneDocument &document,
                                         const QList<QStringList> &pages)
{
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
    return selectedPageTitle(page >= 1 && page <= titles.size() ? titles.at(page - 1) : std::nullopt, page);
}

QString selectedPageTitle(const std::optional<QString> &title, int page)
{
    return title ? *title : QStringLiteral("Страница ") + QString::number(page);
}

int textWordCount(QStringView text)
{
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

int ChapterWordCounter::count(const MorvaneDocument &document)
{
    // Blocks mostly stay where they were, or a place or two further after Enter and joins: the
    // old place is tried first, shifted as the blocks before it were, then its neighbours; the
    // ids are hashed only once that fails.
    QHash<QString, qsizetype> before;
    qsizetype shift = 0;
    const auto previous = [&](const QString &id, qsizetype place) -> const Counted * {
        for (const qsizetype step : { 0, -1, 1, -2, 2 }) {
            const qsizetype at = place + shift + step;
            if (at >= 0 && at < m_blocks.size() && m_blocks.at(at).blockId == id) {
                shift += step;
                return &m_blocks.at(at);
            }
        }
        if (before.isEmpty()) {
            before.reserve(m_blocks.size());
            for (qsizetype i = 0; i < m_blocks.size(); ++i)
                before.insert(m_blocks.at(i).blockId, i);
        }
        const auto found = before.constFind(id);
        return found == before.cend() ? nullptr : &m_blocks.at(*found);
    };
    QList<Counted> counted;
    counted.reserve(document.blocks().size());
    int words = 0;
    for (const MorvaneBlock &block : document.blocks()) {
        const QString &text = block.text();
        const Counted *old = previous(block.id(), counted.size());
        const int blockWords = old && (old->text.isSharedWith(text) || old->text == text)
            ? old->words
            : textWordCount(text);
        counted.append({ block.id(), text, blockWords });
        words += blockWords;
    }
    m_blocks = std::move(counted);
    return words;
}

} // namespace morvane
