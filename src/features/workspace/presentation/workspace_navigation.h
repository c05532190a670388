// The structure panel at the left of the workspace: the book's metrics, "Новая глава", the list
// of chapters with the open chapter's pages under it, and a hint. It owns no book data: the
// screen hands the chapters, counts, titles, change kinds and selection on every change, and
// every operation goes back through the actions it was given. An action that is not given is
// not offered.
//
// The chapters and pages are rows of one list view painted from a model (NavigationListView), so
// that a book of a thousand chapters opens with the cost of the rows on screen.
#pragma once

#include "features/workspace/domain/navigation_outline.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace morvane {

class NavigationListModel;
class NavigationListView;

struct WorkspaceNavigationActions
{
    std::function<void(const QString &chapterId)> selectChapter;
    std::function<void()> createChapter;
    std::function<void(const QString &chapterId, const QString &title)> renameChapter;
    std::function<void(const QString &chapterId)> deleteChapter;
    // The chapter's index in the final order.
    std::function<void(const QString &chapterId, int target)> moveChapter;
    std::function<void(const QString &chapterId)> chapterHistory;
    std::function<void()> createPage;
    // Page indexes are 0-based within the open chapter; page numbers 1-based.
    std::function<void(int index)> deletePage;
    std::function<void(int from, int to)> movePage;
    std::function<void(int index, const QString &chapterId)> movePageToChapter;
    std::function<void(int page)> pageHistory;
    std::function<void(int page)> saveVersionAtPage;
    std::function<void(int page)> selectPage;
};

struct WorkspaceNavigationInputs
{
    // Words of the open chapter.
    qint64 words = 0;
    std::optional<QString> openChapterId;
    // None shows the built-in chapter list.
    std::optional<QList<NavigationChapter>> chapters;
    QHash<QString, int> pageCounts;
    // The chapters of pageCounts counted by estimate until the book is measured.
    QSet<QString> estimatedCounts;
    // Pages of the open chapter as the editor measured them; 0 when not known.
    int openChapterPageCount = 0;
    NavigationPageTitles pageTitles;
    // 1-based page of the open chapter.
    int selectedPage = 1;
    QHash<QString, WorkingChangeKind> chapterChangeKinds;
    QHash<int, WorkingChangeKind> pageChangeKinds;
};

// What a page drag carries.
struct PageDragData
{
    QString chapterId;
    int index = 0;
};

class WorkspaceNavigation : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRevealMs = 180;

    WorkspaceNavigation(WorkspaceNavigationInputs inputs, WorkspaceNavigationActions actions,
        QWidget *parent = nullptr);
    ~WorkspaceNavigation() override;

    void setInputs(WorkspaceNavigationInputs inputs);
    // The page the canvas shows; the open chapter's pages follow it.
    void setVisiblePage(int page);

    const NavigationOutline &outline() const { return m_outline; }
    const WorkspaceNavigationActions &actions() const { return m_actions; }
    const WorkspaceNavigationInputs &inputs() const { return m_inputs; }
    NavigationListView *chapterList() const { return m_list; }
    int selectedPage() const { return m_selectedPage; }
    // Whether the list is still gliding to a page it was asked to reveal.
    bool isRevealing() const;
    // How many times the rows were made from the inputs: what keeping up with them cost.
    int rowsMade() const { return m_rowsMade; }

    // Capabilities, as the rows and menus offer them.
    bool canMoveChapters() const { return bool(m_actions.moveChapter); }
    bool canDeleteChapters() const;
    bool canMovePages() const;
    bool canMovePagesToChapters() const;
    bool canDeletePages() const;

    // Operations of rows and menus (also what a drop does).
    void dropChapter(const QString &chapterId, int insertion);
    void dropPageOnChapter(const PageDragData &page, const QString &chapterId);
    void dropPageAt(const PageDragData &page, int index);
    bool acceptsPageOnChapter(const PageDragData &page, const QString &chapterId) const;
    bool acceptsPageAt(const PageDragData &page, int index) const;
    void askToDeleteChapter(const ChapterEntry &entry);
    void askToDeletePage(int index);

    static QString chapterMime();
    static QString pageMime();
    static QByteArray encodePage(const PageDragData &page);
    static std::optional<PageDragData> decodePage(const QByteArray &bytes);

private:
    void rebuild();
    void showMetrics();
    void selectPageRow(int page, bool reveal);
    void revealPage(int page, std::optional<int> previous);

    WorkspaceNavigationInputs m_inputs;
    WorkspaceNavigationActions m_actions;
    NavigationOutline m_outline;
    QList<QLabel *> m_metrics;
    QPushButton *m_createChapter = nullptr;
    NavigationListModel *m_model;
    NavigationListView *m_list;
    QWidget *m_hint = nullptr;
    int m_selectedPage = 0;
    int m_revealGeneration = 0;
    int m_rowsMade = 0;
    QVariantAnimation *m_revealAnimation;
};

} // namespace morvane
