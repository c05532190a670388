#include "features/ai/infrastructure/book_session_page_structure_service.h"

#include "core/base/future_coroutine.h"
#include "core/text/russian_plural.h"
#include "features/ai/domain/morvane_tool.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/workspace/application/book_session.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

namespace morvane {
namespace {

QFuture<void> delay(QObject *context, std::chrono::milliseconds interval)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QTimer::singleShot(interval, context, [promise] { promise->finish(); });
    return promise->future();
}

QString pageNotFound(const QString &pageId)
{
    return QStringLiteral("Страница с id «") + pageId + QStringLiteral("» не найдена.");
}

const BookStructurePage *findPage(const BookPageStructureSnapshot &snapshot, const QString &pageId)
{
    for (const BookStructurePage &page : snapshot.pages) {
        if (page.pageId == pageId)
            return &page;
    }
    return nullptr;
}

QString previewOf(const QString &pageText)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString preview = QString(pageText).replace(spaces, QStringLiteral(" ")).trimmed();
    if (preview.size() > 160) {
        preview.truncate(160);
        while (!preview.isEmpty() && preview.back().isSpace())
            preview.chop(1);
    }
    return preview;
}

} // namespace

BookSessionPageStructureService::BookSessionPageStructureService(BookSession &session, PageLayout layout,
    QObject *parent, std::chrono::milliseconds settleLimit, std::chrono::milliseconds pollInterval)
    : QObject(parent)
    , m_session(&session)
    , m_layout(std::move(layout))
    , m_settleLimit(settleLimit)
    , m_pollInterval(pollInterval)
{
}

std::optional<QList<QStringList>> BookSessionPageStructureService::settledLayout() const
{
    MorvaneEditorController *controller = m_session ? m_session->documentController() : nullptr;
    if (!controller || !m_layout)
        return std::nullopt;
    QSet<QString> blocks;
    for (const MorvaneBlock &block : controller->document().blocks())
        blocks.insert(block.id());
    QList<QStringList> kept;
    QSet<QString> seen;
    qsizetype listed = 0;
    for (const QStringList &page : m_layout()) {
        if (page.isEmpty())
            continue;
        const bool known = std::all_of(page.begin(), page.end(), [&](const QString &id) { return blocks.contains(id); });
        if (!known)
            continue;
        kept.append(page);
        listed += page.size();
        for (const QString &id : page)
            seen.insert(id);
    }
    if (listed != blocks.size() || seen.size() != listed)
        return std::nullopt;
    return kept;
}

QList<QStringList> BookSessionPageStructureService::pages() const
{
    if (std::optional<QList<QStringList>> layout = settledLayout())
        return *layout;
    QList<QStringList> pages;
    MorvaneEditorController *controller = m_session ? m_session->documentController() : nullptr;
    if (!controller)
        return pages;
    for (const MorvaneBlock &block : controller->document().blocks()) {
        const Json &pageBreak = block.metadata().value("pageBreakBefore");
        if (pages.isEmpty() || (pageBreak.is_boolean() && pageBreak.get<bool>()))
            pages.append(QStringList());
        pages.last().append(block.id());
    }
    return pages;
}

BookPageStructureSnapshot BookSessionPageStructureService::pageSnapshot() const
{
    BookPageStructureSnapshot snapshot;
    if (!m_session)
        return snapshot;
    if (!m_session->openChapterId().isEmpty())
        snapshot.chapterId = m_session->openChapterId();
    MorvaneEditorController *controller = m_session->documentController();
    if (!controller)
        return snapshot;
    QHash<QString, QString> texts;
    for (const MorvaneBlock &block : controller->document().blocks())
        texts.insert(block.id(), block.text());
    const QList<QStringList> all = pages();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QStringList &ids = all[i];
        QStringList parts;
        QString pageId;
        bool empty = true;
        for (const QString &id : ids) {
            const QString blockText = texts.value(id);
            parts.append(blockText);
            if (blockText.isEmpty() && pageId.isEmpty())
                pageId = id;
            empty = empty && blockText.isEmpty();
        }
        const QString pageText = parts.join(u'\n');
        snapshot.pages.append(BookStructurePage { int(i), pageId.isEmpty() ? ids.first() : pageId, ids,
            previewOf(pageText), pageText.size(), empty });
    }
    return snapshot;
}

QFuture<BookPageStructureSnapshot> BookSessionPageStructureService::settledPageSnapshot()
{
    QElapsedTimer clock;
    clock.start();
    while (!settledLayout() && clock.elapsed() < m_settleLimit.count())
        co_await awaitOn(this, delay(this, m_pollInterval));
    co_return pageSnapshot();
}

BookPageStructureChange BookSessionPageStructureService::failed(std::optional<QString> message) const
{
    if (!message)
        message = m_session && m_session->lastError() ? *m_session->lastError()
                                                      : QStringLiteral("Не удалось изменить страницу.");
    return BookPageStructureChange { false, std::nullopt, message, pageSnapshot() };
}

BookPageTransferChange BookSessionPageStructureService::transferFailed(std::optional<QString> message) const
{
    if (!message)
        message = m_session && m_session->lastError()
            ? *m_session->lastError()
            : QStringLiteral("Не удалось перенести страницу в другую главу.");
    return BookPageTransferChange { false, std::nullopt, std::nullopt, std::nullopt, message, pageSnapshot() };
}

BookPageStructureChange BookSessionPageStructureService::applied(const QString &pageId) const
{
    return BookPageStructureChange { true, pageId, std::nullopt, pageSnapshot() };
}

MorvaneEditorController &BookSessionPageStructureService::controller() const
{
    MorvaneEditorController *controller = m_session ? m_session->documentController() : nullptr;
    if (!controller)
        throw ToolStateError(QStringLiteral("В редакторе не открыта глава."));
    return *controller;
}

QFuture<BookPageStructureChange> BookSessionPageStructureService::createPage(QString afterPageId)
{
    const BookPageStructureSnapshot snapshot = co_await awaitOn(this, settledPageSnapshot());
    const BookStructurePage *page = findPage(snapshot, afterPageId);
    if (!page)
        co_return failed(pageNotFound(afterPageId));
    const std::optional<QString> created = controller().createPageAfter(page->blockIds);
    if (!created)
        co_return failed();
    co_return applied(*created);
}

QFuture<BookPageStructureChange> BookSessionPageStructureService::movePage(QString pageId, qint64 newIndex)
{
    const BookPageStructureSnapshot snapshot = co_await awaitOn(this, settledPageSnapshot());
    const BookStructurePage *page = findPage(snapshot, pageId);
    if (!page)
        co_return failed(pageNotFound(pageId));
    const qsizetype count = snapshot.pages.size();
    if (newIndex < 0 || newIndex >= count)
        co_return failed(QStringLiteral("Индекс %1 вне структуры из %2.")
                             .arg(newIndex)
                             .arg(russianCount(count, QStringLiteral("страницы"),
                                 QStringLiteral("страниц"), QStringLiteral("страниц"))));
    if (newIndex == page->index)
        co_return applied(pageId);
    QList<QStringList> all;
    for (const BookStructurePage &each : snapshot.pages)
        all.append(each.blockIds);
    controller().movePage(all, page->index, int(newIndex));
    co_return applied(pageId);
}

QFuture<BookPageStructureChange> BookSessionPageStructureService::deletePage(QString pageId)
{
    const BookPageStructureSnapshot snapshot = co_await awaitOn(this, settledPageSnapshot());
    const BookStructurePage *page = findPage(snapshot, pageId);
    if (!page)
        co_return failed(pageNotFound(pageId));
    if (snapshot.pages.size() <= 1)
        co_return failed(QStringLiteral("Нельзя удалить единственную страницу главы."));
    if (!page->isEmpty)
        co_return failed(QStringLiteral("Страница содержит текст. Сначала предложите его удаление через корректировку."));
    if (!controller().deletePage(page->blockIds))
        co_return failed();
    co_return applied(pageId);
}

QFuture<BookPageTransferChange> BookSessionPageStructureService::movePageToChapter(
    QString pageId, QString targetChapterId)
{
    const BookPageStructureSnapshot snapshot = co_await awaitOn(this, settledPageSnapshot());
    const BookStructurePage *page = findPage(snapshot, pageId);
    if (!page)
        co_return transferFailed(pageNotFound(pageId) + QStringLiteral(" Обновите список через list_pages."));
    const BookPageTransferChange change
        = co_await awaitOn(this, movePageBlocksToChapter(page->blockIds, targetChapterId));
    co_return change;
}

QFuture<BookPageTransferChange> BookSessionPageStructureService::movePageBlocksToChapter(
    QStringList blockIds, QString targetChapterId)
{
    if (!m_session)
        co_return transferFailed();
    const QString source = m_session->openChapterId();
    if (blockIds.isEmpty())
        co_return transferFailed(QStringLiteral("Пустой список блоков страницы."));
    if (targetChapterId == source)
        co_return transferFailed(QStringLiteral("Исходная и целевая главы совпадают. Для перестановки внутри "
                                                "главы используйте move_page."));
    const QList<ChapterRef> &outline = m_session->outline().chapters();
    const bool known = std::any_of(outline.begin(), outline.end(),
        [&](const ChapterRef &chapter) { return chapter.id() == targetChapterId; });
    if (!known)
        co_return transferFailed(QStringLiteral("Целевая глава с id «") + targetChapterId
            + QStringLiteral("» не найдена. Обновите структуру через list_chapters."));
    QSet<QString> blocks;
    for (const MorvaneBlock &block : controller().document().blocks())
        blocks.insert(block.id());
    if (!std::all_of(blockIds.begin(), blockIds.end(), [&](const QString &id) { return blocks.contains(id); }))
        co_return transferFailed(QStringLiteral("Часть блоков страницы уже не в открытой главе. Обновите "
                                                "список через list_pages."));
    if (blocks.size() <= blockIds.size())
        co_return transferFailed(QStringLiteral("Нельзя перенести единственную страницу главы. Перенесите "
                                                "всю главу через move_chapter или сначала создайте в ней "
                                                "другую страницу."));
    const std::optional<PageTransferResult> moved
        = co_await awaitOn(this, m_session->movePageToChapter(blockIds, targetChapterId));
    if (!moved)
        co_return transferFailed();
    co_return BookPageTransferChange { true, source, moved->targetChapterId(), moved->firstMovedBlockId(),
        std::nullopt, pageSnapshot() };
}

} // namespace morvane
