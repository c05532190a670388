// The search section of the side panel: the query and the replacement, the matches of the whole
// book grouped by chapter, the keyboard to move through them, and replacing one match, the chosen
// one or all of them. It keeps only the selection and a busy flag; showing a match and replacing
// are the workspace's, through the callbacks.
#pragma once

#include "features/search/domain/book_search_match.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace morvane {

class BookSearchController;

class BookSearchInspector : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        // Must outlive the panel.
        BookSearchController *controller = nullptr;
        std::function<void(const BookSearchMatch &match)> onOpen;
        // None where nothing can be replaced (the sample book): the replace buttons stay off.
        std::function<QFuture<bool>(const BookSearchMatch &match, const QString &replacement)>
            onReplace;
        std::function<QFuture<int>(
            const QList<BookSearchMatch> &matches, const QString &replacement)>
            onReplaceAll;
    };

    explicit BookSearchInspector(Inputs inputs, QWidget *parent = nullptr);
    ~BookSearchInspector() override;

    // Focuses the query field with its whole text selected.
    void requestFocus();
    // The chosen match among those shown, clamped; -1 when none is shown.
    int selectedIndex() const;
    bool isBusy() const { return m_busy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onControllerChanged();
    void showResultArea();
    void rebuildList();
    void buildTiles(qsizetype count);
    void keepScrolledTo(int scrolled);
    void select(int index, bool scroll);
    void openSelected();
    void clearQuery();
    void replaceOne(const BookSearchMatch &match);
    void replaceSelected();
    void replaceAll();
    void setBusy(bool busy);
    bool handleKey(QKeyEvent *event, QObject *target);
    const QList<BookSearchMatch> &shownMatches() const;

    Inputs m_inputs;
    QLineEdit *m_query;
    QToolButton *m_clear;
    QLineEdit *m_replacement;
    QLabel *m_state;
    QWidget *m_results;
    QPushButton *m_replaceOne;
    QPushButton *m_replaceAll;
    QLabel *m_summary;
    QScrollArea *m_scroll;
    QWidget *m_list = nullptr;
    QList<QWidget *> m_tiles;
    QPropertyAnimation *m_scrollAnimation;
    QTimer *m_moreTiles;
    BookSearchResult m_shown;
    int m_selected = 0;
    bool m_busy = false;
    bool m_changedWhileBusy = false;
};

// "1 совпадение", "3 совпадения", "11 совпадений"; with " · показаны первые 500" when the result
// holds fewer matches than were found.
QString bookSearchSummary(const BookSearchResult &result);

} // namespace morvane
