// The structure list as one flat list of rows: a row per chapter and, under the open chapter, a
// row per page and the "Новая страница" row. Rows are values computed from the navigation's
// inputs; nothing here is a widget, so a book of a thousand chapters and a chapter of thousands
// of pages cost a list of small values, and only the rows on screen are ever painted.
//
// A new state is announced as narrowly as it differs from the last one: rows whose look changed
// are reported changed, pages and chapters that came or went are reported inserted or removed,
// and a chapter's row goes only with its chapter. So the keyboard's row, a hover and a rename in
// progress survive the workspace handing its inputs over after every layout of the text, and
// another chapter opening.
#pragma once

#include "features/workspace/domain/navigation_outline.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

#include <optional>

namespace morvane {

// What the rows offer, as the navigation's actions and the book's size allow.
struct NavigationCapabilities
{
    bool renameChapters = false;
    bool chapterMenu = false;
    bool moveChapters = false;
    bool pageMenu = false;
    bool dragPages = false;
    bool createPage = false;
    bool operator==(const NavigationCapabilities &) const = default;
};

struct NavigationListState
{
    NavigationOutline outline;
    int openPageCount = 0;
    NavigationPageTitles pageTitles;
    // 1-based page of the open chapter.
    int selectedPage = 0;
    QHash<int, WorkingChangeKind> pageChangeKinds;
    NavigationCapabilities capabilities;
};

class NavigationListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind { chapter, page, createPage };

    // One row; `chapter` indexes the outline's entries (for a page, its chapter's), `page` is
    // 0-based.
    struct Row
    {
        RowKind kind = RowKind::chapter;
        int chapter = 0;
        int page = 0;
        bool operator==(const Row &) const = default;
    };

    enum Role {
        // The row's element key: "chapter-tile-<id>", "page-tile-<n>" or "create-page".
        KeyRole = Qt::UserRole + 1,
        // The accessible names of the row's menu button and drag handle ("Действия с главой",
        // "Перетащить главу"); none for a row without one. The row's accessible description
        // names both.
        MenuButtonNameRole,
        HandleNameRole,
    };

    explicit NavigationListModel(QObject *parent = nullptr);

    void setState(NavigationListState state);
    void setSelectedPage(int page);
    const NavigationListState &state() const { return m_state; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const Row &row(int index) const { return m_rows[index]; }
    const ChapterEntry &entryOf(const Row &row) const
    {
        return m_state.outline.entries[row.chapter];
    }
    // The book page of the open chapter's page at 0-based `index`, as the author reads it
    // (bookPageText).
    QString bookPageOf(int index) const;
    QString pageTitleOf(int index) const;
    // The book page of the open chapter's last page, which sets the width of the number column.
    QString lastBookPage() const;
    bool isOpenGroup(const Row &row) const;
    // Whether the open chapter shows a strip of pages (or only "Новая страница") under its tile.
    bool hasPageStrip() const;
    // Whether this row is the last of its chapter's entry (the gap between entries follows it).
    bool endsEntry(int index) const;
    // The row's height, the gap below its entry included.
    int heightOf(int index) const;
    // Where the open chapter's group (its tile and pages) starts, measured from the top of the
    // row at `index`, and the group's height; the rows of the group paint their slice of it.
    int groupOffsetOf(int index) const;
    int groupHeight() const;

    int rowOfChapter(const QString &chapterId) const;
    // The row of the open chapter's page at 0-based `index`, or -1.
    int rowOfPage(int index) const;
    int createPageRow() const;
    QString keyOf(int index) const;

private:
    // What a row looks like, to tell which rows a new state changed.
    struct Look
    {
        ChapterEntry entry;
        QString title;
        QString bookPage;
        bool selected = false;
        std::optional<WorkingChangeKind> changeKind;
        QString lastBookPage;
        int height = 0;
        NavigationCapabilities capabilities;
        bool operator==(const Look &) const = default;
    };
    // Which row it is, to tell which rows a new state kept.
    struct Identity
    {
        RowKind kind = RowKind::chapter;
        QString chapterId;
        int page = 0;
        bool operator==(const Identity &) const = default;
    };
    // A state with its rows, so that the old and the new one can be compared row by row.
    struct Snapshot
    {
        const NavigationListState &state;
        const QList<Row> &rows;

        bool hasPageStrip() const;
        bool endsEntry(int index) const;
        int heightOf(int index) const;
        QString lastBookPage() const;
        Identity identityOf(int index) const;
        Look lookOf(int index) const;
    };

    static QList<Row> rowsOf(const NavigationListState &state, int *openRow);
    // The rows that stand for `identities` under `state` (every chapter among its entries).
    static QList<Row> rowsFor(const QList<Identity> &identities, const NavigationListState &state);
    Snapshot snapshot() const { return { m_state, m_rows }; }
    // Takes `state` with the rows of `target`, and finds the open chapter's row among them.
    void adopt(const QList<Identity> &target, const NavigationListState &state);
    // Moves the rows from `m_identities` to `target` under `state`: the run between the rows
    // both share at either end goes, the target's run comes. Returns whether rows changed.
    void moveRowsTo(
        const QList<Identity> &target, const NavigationListState &state, bool switchStateFirst);

    NavigationListState m_state;
    QList<Row> m_rows;
    QList<Identity> m_identities;
    int m_openRow = -1;
};

} // namespace morvane
