// Which chapter the author last selected in the workspace, kept for the application's life by its
// owner (the root state) and told of every chapter activation. The book session stays the
// authority on which chapter is open.
#pragma once

#include <QObject>
#include <QString>

namespace morvane {

// The writing assistant's mode; prose is the only one.
enum class AssistantMode { prose };

// "AssistantMode.prose".
QString toString(AssistantMode mode);

class WorkspaceUiState
{
public:
    WorkspaceUiState() = default;
    WorkspaceUiState(QString selectedChapterId, AssistantMode assistantMode)
        : m_selectedChapterId(std::move(selectedChapterId))
        , m_assistantMode(assistantMode)
    { }

    const QString &selectedChapterId() const { return m_selectedChapterId; }
    AssistantMode assistantMode() const { return m_assistantMode; }
    WorkspaceUiState withSelectedChapterId(QString chapterId) const
    {
        return WorkspaceUiState(std::move(chapterId), m_assistantMode);
    }

private:
    QString m_selectedChapterId = QStringLiteral("tea-party");
    AssistantMode m_assistantMode = AssistantMode::prose;
};

class WorkspaceController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const WorkspaceUiState &state() const { return m_state; }
    // Announced every time, also for the chapter already selected: each activation is news to
    // the listeners.
    void selectChapter(const QString &chapterId);

signals:
    void stateChanged(const WorkspaceUiState &state);

private:
    WorkspaceUiState m_state;
};

} // namespace morvane
