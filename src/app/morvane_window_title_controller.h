// Holds the title bar's content and the two history actions of its save menu. The root state
// owns it; the workspace publishes the open book into it and binds the history actions.
#pragma once

#include "app/morvane_window_title.h"

#include <QObject>

#include <functional>

namespace morvane {

class MorvaneWindowTitleController : public QObject
{
    Q_OBJECT

public:
    explicit MorvaneWindowTitleController(QObject *parent = nullptr);

    const MorvaneWindowTitle &value() const { return m_value; }

    // Back to "Проекты"; drops the history actions.
    void showLauncher();
    // The book, chapter and page; the save state is kept.
    void showProject(const QString &title, const std::optional<QString> &chapterTitle,
        const std::optional<QString> &pageTitle);
    // A new save state; without `savedAt` the previous time is kept.
    void updateSaveIndicator(
        MorvaneSaveIndicator indicator, const std::optional<QDateTime> &savedAt = std::nullopt);

    // Neither notifies. Unbinding does something only for the owner that bound.
    void bindHistoryActions(const QObject *owner, std::function<void()> openHistory,
        std::function<void()> markMilestone);
    void unbindHistoryActions(const QObject *owner);
    bool hasHistoryActions() const { return m_historyOwner != nullptr; }

    void requestHistory();
    void requestMarkMilestone();

signals:
    // Only when the value really changed.
    void changed();

private:
    void setValue(MorvaneWindowTitle value);

    MorvaneWindowTitle m_value = MorvaneWindowTitle::launcher();
    const QObject *m_historyOwner = nullptr;
    std::function<void()> m_openHistory;
    std::function<void()> m_markMilestone;
};

} // namespace morvane
