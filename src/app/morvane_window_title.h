// What the title bar shows: the centred title, the open chapter, the selected page (kept, not
// shown), the save state of the book and when it was last saved.
#pragma once

#include "features/project/domain/save_status.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace morvane {

// The title bar shows the autosave's state as it is.
using MorvaneSaveIndicator = SaveStatus;

class MorvaneWindowTitle
{
public:
    MorvaneWindowTitle(QString title, std::optional<QString> chapterTitle,
        std::optional<QString> pageTitle, std::optional<MorvaneSaveIndicator> saveIndicator,
        std::optional<QDateTime> savedAt);

    // "Проекты", and nothing else.
    static MorvaneWindowTitle launcher();

    const QString &title() const { return m_title; }
    const std::optional<QString> &chapterTitle() const { return m_chapterTitle; }
    const std::optional<QString> &pageTitle() const { return m_pageTitle; }
    const std::optional<MorvaneSaveIndicator> &saveIndicator() const { return m_saveIndicator; }
    const std::optional<QDateTime> &savedAt() const { return m_savedAt; }

    bool operator==(const MorvaneWindowTitle &other) const = default;

private:
    QString m_title;
    std::optional<QString> m_chapterTitle;
    std::optional<QString> m_pageTitle;
    std::optional<MorvaneSaveIndicator> m_saveIndicator;
    std::optional<QDateTime> m_savedAt;
};

} // namespace morvane
