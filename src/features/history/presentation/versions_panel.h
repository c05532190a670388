// The history section of the side panel: the current text and the earlier states of the book,
// one tile per history group, newest first. It only shows what it is given and reports the
// author's choices; its owner hands it new inputs when the history or the summary change. Only
// the tiles near the visible part of the list exist as widgets, so a long history opens at once.
#pragma once

#include "core/text/utc_time.h"
#include "features/history/domain/project_history.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace morvane {

class VersionsList;

// "Сегодня, 09:07", "Вчера, 23:50" or "5 марта, 09:07", in the time zone of `now`. Today and
// yesterday are calendar days there, whatever their length on a clock change.
QString formatHistoryMoment(const UtcTime &time, const QDateTime &now);
QString formatHistoryMoment(const UtcTime &time);

struct VersionsPanelInputs
{
    // The newest entry of each history group, newest group first.
    QList<ProjectHistoryEntry> entries;
    // The current text's second line; none leaves it out.
    std::optional<QString> nowSubtitle;
    bool loading = false;
    // Shown in place of the list, even when entries were loaded before.
    std::optional<QString> error;
    // An entry's changes, or none for the current text's.
    std::function<void(const std::optional<ProjectHistoryEntry> &)> open;
    std::function<void()> saveVersion;
    std::function<void()> close;
    std::function<void()> retry;
    // The moment "Сегодня" and "Вчера" count from; the current local time when none.
    std::optional<QDateTime> now;
};

class VersionsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit VersionsPanel(VersionsPanelInputs inputs, QWidget *parent = nullptr);

    const VersionsPanelInputs &inputs() const { return m_inputs; }
    // The list keeps its scroll position when it stays a list.
    void setInputs(VersionsPanelInputs inputs);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Body { none, error, loading, list };
    void rebuildBody();

    VersionsPanelInputs m_inputs;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    Body m_shown = Body::none;
    VersionsList *m_list = nullptr;
};

} // namespace morvane
