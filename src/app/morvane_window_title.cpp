/*
 * Bundles what the title bar shows into one value, so that a change can be detected by a single
 * comparison.
 */
#include "app/morvane_window_title.h"

namespace morvane {

MorvaneWindowTitle::MorvaneWindowTitle(QString title, std::optional<QString> chapterTitle,
    std::optional<QString> pageTitle, std::optional<MorvaneSaveIndicator> saveIndicator,
    std::optional<QDateTime> savedAt)
    : m_title(std::move(title))
    , m_chapterTitle(std::move(chapterTitle))
    , m_pageTitle(std::move(pageTitle))
    , m_saveIndicator(saveIndicator)
    , m_savedAt(std::move(savedAt))
{ }

// Absent chapter and save state are what make the title bar hide its save button.
MorvaneWindowTitle MorvaneWindowTitle::launcher()
{
    return { QStringLiteral("Проекты"), std::nullopt, std::nullopt, std::nullopt, std::nullopt };
}

} // namespace morvane
