/*
 * Flattens the book's outline into one list: a row for each chapter, with the open chapter's pages
 * and an optional row for creating a page right below it. setState() works out the wanted rows,
 * lets moveRowsTo() turn the difference into move, remove and insert notices, and then reports the
 * rows that stayed but look different. Rows refer to chapters by their index in the state, so
 * adopt() replaces state, identities, rows and the open row together. A Snapshot pairs a state
 * with its rows, which lets the old and the new looks be compared and also serves the model's own
 * height queries.
 */
#include "features/workspace/presentation/navigation_list_model.h"

#include "features/workspace/presentation/navigation_look.h"

namespace morvane {

using namespace navigation_look;

NavigationListModel::NavigationListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

// With three chapters, the second one open with two pages, and page creation allowed, the rows are
// chapter, chapter, page, page, create, chapter, and openRow is 1. It is -1 when no entry is open.
QList<NavigationListModel::Row> NavigationListModel::rowsOf(
    const NavigationListState &state, int *openRow)
{
    QList<Row> rows;
    const bool creates = state.capabilities.createPage;
    rows.reserve(
        state.outline.entries.size() + (state.outline.openChapterId ? state.openPageCount + 1 : 0));
    *openRow = -1;
    for (int i = 0; i < state.outline.entries.size(); ++i) {
        rows.append({ RowKind::chapter, i, 0 });
        if (!state.outline.entries[i].open)
            continue;
        *openRow = int(rows.size()) - 1;
        // A chapter that cannot be read has no pages to show, and none can be made in it.
        if (state.outline.entries[i].unreadable)
            continue;
        for (int page = 0; page < state.openPageCount; ++page)
            rows.append({ RowKind::page, i, page });
        if (creates)
            rows.append({ RowKind::createPage, i, 0 });
    }
    return rows;
}

// A strip needs an open chapter and something to put in it: a page or the row for creating one. An
// open entry that cannot be read has none.
bool NavigationListModel::Snapshot::hasPageStrip() const
{
    if (!state.outline.openChapterId || !(state.openPageCount > 0 || state.capabilities.createPage))
        return false;
    for (const ChapterEntry &entry : state.outline.entries) {
        if (entry.open)
            return !entry.unreadable;
    }
    return true;
}

bool NavigationListModel::Snapshot::endsEntry(int index) const
{
    return index + 1 >= rows.size() || rows[index + 1].kind == RowKind::chapter;
}

// The spacing between rows is part of their heights, so the list needs no spacing of its own. The
// row that ends an entry carries the gap to the next chapter.
int NavigationListModel::Snapshot::heightOf(int index) const
{
    const Row &row = rows[index];
    const int gap = endsEntry(index) ? kEntryGap : 0;
    switch (row.kind) {
    case RowKind::chapter:
        return kTileHeight
            + (state.outline.entries[row.chapter].open && hasPageStrip() ? kStripTop : 0) + gap;
    case RowKind::page:
        // A positive gap also marks this page as the last row of its entry, which then carries the
        // strip's bottom padding. This relies on kEntryGap being above zero.
        return kPageHeight + (gap > 0 ? kStripBottom + gap : 0);
    case RowKind::createPage:
        return kCreatePageGap + kCreatePageHeight + kStripBottom + gap;
    }
    return 0;
}

QString NavigationListModel::Snapshot::lastBookPage() const
{
    if (!state.outline.openChapterId)
        return QString();
    const QString &open = *state.outline.openChapterId;
    // A chapter that starts at page 12 and has 5 pages ends at 12 + 4 = 16. Without pages the
    // first number is used.
    return bookPageText(state.outline.pagination.firstPageOf(open)
            + std::max(0, state.openPageCount - 1),
        state.outline.pagination.firstPageIsCounted(open));
}

// Identities leave out titles, numbers and positions, so a renamed or moved chapter is still
// recognised as the same row.
NavigationListModel::Identity NavigationListModel::Snapshot::identityOf(int index) const
{
    const Row &row = rows[index];
    return { row.kind, state.outline.entries[row.chapter].id, row.page };
}

// Collects what a row shows, so that two states can be compared row by row. Fields that do not
// apply to the row's kind keep their defaults and compare equal.
NavigationListModel::Look NavigationListModel::Snapshot::lookOf(int index) const
{
    const Row &row = rows[index];
    const ChapterEntry &entry = state.outline.entries[row.chapter];
    Look look;
    look.height = heightOf(index);
    look.capabilities = state.capabilities;
    switch (row.kind) {
    case RowKind::chapter:
        look.entry = entry;
        break;
    case RowKind::page:
        look.title = navigationPageTitle(
            state.pageTitles, row.page, entry.firstBookPage, entry.firstPageCounted);
        look.bookPage = bookPageText(entry.firstBookPage + row.page, entry.firstPageCounted);
        // Rows count pages from 0, while selectedPage counts from 1.
        look.selected = row.page + 1 == state.selectedPage;
        look.changeKind = state.pageChangeKinds.contains(row.page)
            ? std::optional(state.pageChangeKinds.value(row.page))
            : std::nullopt;
        // The chapter's last page number belongs to the look of each page row, so a change of it
        // marks the page rows that stay as changed too.
        look.lastBookPage = lastBookPage();
        break;
    case RowKind::createPage:
        break;
    }
    return look;
}

// Finds the chapter indexes again by id, because the same chapter may stand elsewhere in the given
// state. An unknown id would silently become index 0, so the identities must come from chapters
// that the state contains.
QList<NavigationListModel::Row> NavigationListModel::rowsFor(
    const QList<Identity> &identities, const NavigationListState &state)
{
    QHash<QString, int> entries;
    entries.reserve(state.outline.entries.size());
    for (int i = 0; i < state.outline.entries.size(); ++i)
        entries.insert(state.outline.entries[i].id, i);
    QList<Row> rows;
    rows.reserve(identities.size());
    for (const Identity &identity : identities)
        rows.append({ identity.kind, entries.value(identity.chapterId), identity.page });
    return rows;
}

// When rows are added or moved, this must run between the begin and end calls of the notice, so
// that views see the old rows before it and the new ones after it.
void NavigationListModel::adopt(const QList<Identity> &target, const NavigationListState &state)
{
    m_state = state;
    m_identities = target;
    m_rows = rowsFor(target, m_state);
    m_openRow = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == RowKind::chapter && m_state.outline.entries[m_rows[i].chapter].open)
            m_openRow = i;
    }
}

// Brings the rows to the target with as few notices as it can: the common start and end stay
// untouched, and the span between them is either moved as one run or removed and inserted anew.
// With switchStateFirst the new state is adopted even when no row is added.
void NavigationListModel::moveRowsTo(
    const QList<Identity> &target, const NavigationListState &state, bool switchStateFirst)
{
    const int oldCount = int(m_identities.size());
    const int newCount = int(target.size());
    int prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_identities[prefix] == target[prefix])
        ++prefix;
    int suffix = 0;
    // The suffix stops where the prefix ended, so no row is counted in both.
    while (suffix < oldCount - prefix && suffix < newCount - prefix
        && m_identities[oldCount - 1 - suffix] == target[newCount - 1 - suffix])
        ++suffix;
    const int removed = oldCount - prefix - suffix;
    const int inserted = newCount - prefix - suffix;
    // A chapter moved up or down (with its pages when it is the open one) is one run of rows
    // moved past the others: they stay themselves.
    if (removed == inserted && removed > 1) {
        const QList<Identity> was = m_identities.mid(prefix, removed);
        const QList<Identity> now = target.mid(prefix, inserted);
        const int length = removed;
        // The run at the end of the span went to its start, or the run at its start to its end.
        const auto movedToStart = [&]() -> int {
            // Going from A B C D to A D B C, the differing span is B C D against D B C. D stands
            // at 2 in the old span, so the run is 1 long, and the move is accepted because the
            // remaining B C also match.
            const int from = int(was.indexOf(now.first()));
            if (from <= 0)
                return 0;
            const int run = length - from;
            return was.mid(from) == now.mid(0, run) && was.mid(0, from) == now.mid(run) ? run : 0;
        };
        const auto movedToEnd = [&]() -> int {
            const int to = int(now.indexOf(was.first()));
            if (to <= 0)
                return 0;
            const int run = length - to;
            return was.mid(0, run) == now.mid(to) && was.mid(run) == now.mid(0, to) ? run : 0;
        };
        const auto moveRun = [&](int first, int last, int destination) {
            // The destination is the row that the run is put in front of, counted in the list
            // before the move.
            beginMoveRows({}, first, last, {}, destination);
            adopt(target, state);
            endMoveRows();
        };
        if (const int run = movedToStart(); run > 0) {
            moveRun(prefix + length - run, prefix + length - 1, prefix);
            return;
        }
        if (const int run = movedToEnd(); run > 0) {
            moveRun(prefix, prefix + run - 1, prefix + length);
            return;
        }
    }
    if (removed > 0) {
        // The rows left still describe the state they were made under.
        beginRemoveRows({}, prefix, prefix + removed - 1);
        m_identities.remove(prefix, removed);
        m_rows.remove(prefix, removed);
        // The old position may no longer hold. Until the next adopt(), rowOfPage() and
        // createPageRow() therefore answer -1.
        m_openRow = -1;
        endRemoveRows();
    }
    if (inserted > 0)
        beginInsertRows({}, prefix, prefix + inserted - 1);
    if (inserted > 0 || switchStateFirst) {
        adopt(target, state);
    }
    if (inserted > 0)
        endInsertRows();
}

void NavigationListModel::setState(NavigationListState state)
{
    int openRow = -1;
    const QList<Row> rows = rowsOf(state, &openRow);
    const Snapshot before = snapshot();
    const Snapshot after { state, rows };

    QList<Identity> target;
    target.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        target.append(after.identityOf(i));

    // In three steps, so that a chapter's row is never taken away while its chapter stays (the
    // keyboard's row, a hover and a rename in progress stay with it): the old chapter's pages
    // go when another chapter opens, the chapters change, then the new pages come.
    const std::optional<QString> oldOpen = m_state.outline.openChapterId;
    const std::optional<QString> &newOpen = state.outline.openChapterId;
    QList<Identity> chaptersOnly;
    // While the same chapter stays open its pages are kept here, and the first step changes
    // nothing.
    for (const Identity &identity : std::as_const(m_identities)) {
        if (identity.kind == RowKind::chapter || oldOpen == newOpen)
            chaptersOnly.append(identity);
    }
    // What each row looked like, remembered before any row moves, to repaint only the rows
    // that changed.
    QHash<QString, Look> oldLooks;
    const auto identityKey = [](const Identity &identity) {
        return QString::number(int(identity.kind)) + QLatin1Char('/') + identity.chapterId
            + QLatin1Char('/') + QString::number(identity.page);
    };
    for (int i = 0; i < m_rows.size(); ++i)
        oldLooks.insert(identityKey(m_identities[i]), before.lookOf(i));
    // This step can only remove rows, so it passes the current state and adopts nothing.
    moveRowsTo(chaptersOnly, m_state, false);

    QList<Identity> newChapters;
    QList<Identity> keptGroup;
    // Rows other than chapters are left at this point only if the open chapter is the same as
    // before.
    for (const Identity &identity : std::as_const(m_identities)) {
        if (identity.kind != RowKind::chapter)
            keptGroup.append(identity);
    }
    for (const Identity &identity : std::as_const(target)) {
        if (identity.kind != RowKind::chapter)
            continue;
        newChapters.append(identity);
        // The old pages are placed below their chapter again, so that an open chapter that moves
        // takes them along as one run. Added or removed pages wait for the third step: from three
        // pages to four, that step inserts one row in front of the create row.
        if (newOpen && identity.chapterId == *newOpen)
            newChapters.append(keptGroup);
    }
    moveRowsTo(newChapters, state, true);
    moveRowsTo(target, state, true);

    bool heightsChanged = false;
    QList<int> changed;
    for (int i = 0; i < m_rows.size(); ++i) {
        const auto was = oldLooks.constFind(identityKey(m_identities[i]));
        // A row without an old look has just been inserted, and the insert notice already makes
        // the view draw it.
        if (was == oldLooks.cend())
            continue;
        const Look now = after.lookOf(i);
        if (*was == now)
            continue;
        changed.append(i);
        heightsChanged = heightsChanged || was->height != now.height;
    }
    // Views may remember row heights, and this makes them lay the rows out again. No row changes
    // its place here, so persistent indexes need no update.
    if (heightsChanged) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    // One notice per run of changed rows: a view repaints what it shows of them.
    for (int i = 0; i < changed.size();) {
        int j = i;
        // Changed rows 2, 3, 4 and 7 give two notices: 2 to 4, and 7 alone.
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1)
            ++j;
        emit dataChanged(index(changed[i]), index(changed[j]));
        i = j + 1;
    }
}

void NavigationListModel::setSelectedPage(int page)
{
    if (page == m_state.selectedPage)
        return;
    const int previous = m_state.selectedPage;
    m_state.selectedPage = page;
    for (const int p : { previous, page }) {
        // Selected pages count from 1 and rowOfPage() from 0. A selection of 0, or one beyond the
        // last page, gives -1 and is skipped.
        const int row = rowOfPage(p - 1);
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}

int NavigationListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NavigationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (row.kind) {
        case RowKind::chapter:
            return entryOf(row).title;
        case RowKind::page:
            return pageTitleOf(row.page);
        case RowKind::createPage:
            return QStringLiteral("Новая страница");
        }
        break;
    case Qt::AccessibleTextRole:
        switch (row.kind) {
        case RowKind::chapter:
            // Title and suffix go in through one arg() call, so a "%3" inside a chapter title is
            // not taken for a placeholder.
            return QStringLiteral("Глава %1: %2%3")
                .arg(entryOf(row).number)
                .arg(entryOf(row).title,
                    entryOf(row).unreadable ? QStringLiteral(", не удалось прочитать") : QString());
        case RowKind::page:
            return QStringLiteral("Страница %1").arg(bookPageOf(row.page));
        case RowKind::createPage:
            return QStringLiteral("Новая страница");
        }
        break;
    case MenuButtonNameRole:
        if (row.kind == RowKind::chapter && m_state.capabilities.chapterMenu)
            return QStringLiteral("Действия с главой");
        if (row.kind == RowKind::page && m_state.capabilities.pageMenu)
            return QStringLiteral("Действия со страницей");
        break;
    case HandleNameRole:
        if (row.kind == RowKind::chapter && m_state.capabilities.moveChapters)
            return QStringLiteral("Перетащить главу");
        // This is the page's place within the chapter, not the book page number that the
        // accessible text gives.
        if (row.kind == RowKind::page && m_state.capabilities.dragPages)
            return QStringLiteral("Перетащить страницу %1").arg(row.page + 1);
        break;
    case Qt::AccessibleDescriptionRole: {
        // The buttons are painted, not widgets: the row tells what they offer.
        QStringList names;
        // The names come from this same function, so a button whose capability is off gives an
        // empty text and is left out.
        for (const int part : { MenuButtonNameRole, HandleNameRole }) {
            const QString name = data(index, part).toString();
            if (!name.isEmpty())
                names.append(name);
        }
        return names.isEmpty() ? QVariant() : QVariant(names.join(QStringLiteral("; ")));
    }
    case KeyRole:
        return keyOf(index.row());
    default:
        break;
    }
    return {};
}

Qt::ItemFlags NavigationListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    // Selectable so that the open chapter and the selected page can be marked as the selection;
    // the pointer and the keyboard never select by themselves.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_rows[index.row()].kind == RowKind::chapter && m_state.capabilities.renameChapters)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QString NavigationListModel::bookPageOf(int index) const
{
    // Without an open chapter there is no first book page to count from, so pages are simply
    // numbered from 1.
    if (!m_state.outline.openChapterId)
        return QString::number(index + 1);
    const QString &open = *m_state.outline.openChapterId;
    return bookPageText(m_state.outline.pagination.firstPageOf(open) + index,
        m_state.outline.pagination.firstPageIsCounted(open));
}

QString NavigationListModel::pageTitleOf(int index) const
{
    if (!m_state.outline.openChapterId)
        return navigationPageTitle(m_state.pageTitles, index, 1);
    const QString &open = *m_state.outline.openChapterId;
    return navigationPageTitle(m_state.pageTitles, index,
        m_state.outline.pagination.firstPageOf(open),
        m_state.outline.pagination.firstPageIsCounted(open));
}

QString NavigationListModel::lastBookPage() const
{
    return snapshot().lastBookPage();
}

bool NavigationListModel::isOpenGroup(const Row &row) const
{
    // Page and create rows exist only below the open chapter, so they belong to its group without
    // a check.
    return row.kind != RowKind::chapter || entryOf(row).open;
}

bool NavigationListModel::hasPageStrip() const
{
    return snapshot().hasPageStrip();
}

bool NavigationListModel::endsEntry(int index) const
{
    return snapshot().endsEntry(index);
}

int NavigationListModel::heightOf(int index) const
{
    return snapshot().heightOf(index);
}

// The distance from the top of the group's chapter tile to the top of the row. The gap above the
// create button is not added, because heightOf() counts it as part of that row.
int NavigationListModel::groupOffsetOf(int index) const
{
    const Row &row = m_rows[index];
    switch (row.kind) {
    case RowKind::chapter:
        return 0;
    case RowKind::page:
        return kTileHeight + kStripTop + row.page * kPageHeight;
    case RowKind::createPage:
        return kTileHeight + kStripTop + m_state.openPageCount * kPageHeight;
    }
    return 0;
}

// Matches the sum of heightOf() over the open chapter and its rows, less the kEntryGap that
// follows the group. The two must be changed together.
int NavigationListModel::groupHeight() const
{
    if (!hasPageStrip())
        return kTileHeight;
    return kTileHeight + kStripTop + m_state.openPageCount * kPageHeight
        + (m_state.capabilities.createPage ? kCreatePageGap + kCreatePageHeight : 0) + kStripBottom;
}

int NavigationListModel::rowOfChapter(const QString &chapterId) const
{
    const QList<ChapterEntry> &entries = m_state.outline.entries;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].id != chapterId)
            continue;
        // The open chapter's row is its entry's index (nothing stands above it but chapters);
        // its pages stand between it and the chapters after it.
        return m_openRow >= 0 && i > m_openRow ? i + int(m_rows.size() - entries.size()) : i;
    }
    return -1;
}

// Takes an index from 0. The pages directly follow the open chapter's row, so page 0 is one below
// it.
int NavigationListModel::rowOfPage(int index) const
{
    if (m_openRow < 0 || index < 0 || index >= m_state.openPageCount)
        return -1;
    return m_openRow + 1 + index;
}

int NavigationListModel::createPageRow() const
{
    if (m_openRow < 0 || !m_state.capabilities.createPage)
        return -1;
    // The create row comes after the last page: with the open chapter at row 1 and two pages, it
    // is row 4.
    return m_openRow + 1 + m_state.openPageCount;
}

// A chapter's key follows its id wherever it moves, while a page's key is its place in the
// chapter, counted from 1.
QString NavigationListModel::keyOf(int index) const
{
    const Row &row = m_rows[index];
    switch (row.kind) {
    case RowKind::chapter:
        return QStringLiteral("chapter-tile-") + entryOf(row).id;
    case RowKind::page:
        return QStringLiteral("page-tile-%1").arg(row.page + 1);
    case RowKind::createPage:
        return QStringLiteral("create-page");
    }
    return {};
}

} // namespace morvane
