// A save dialog answered in advance, for tests that create projects on real files.
#pragma once

#include "features/project/application/project_save_location_service.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace morvane::test {

// Answers every question with the same path (none: the author cancels) and records the
// suggested names.
class AnsweredSaveLocation : public ProjectSaveLocationService
{
public:
    explicit AnsweredSaveLocation(std::optional<QString> answer)
        : m_answer(std::move(answer))
    {
    }
    std::optional<QString> choose(const QString &suggestedFileName) override
    {
        suggestions->append(suggestedFileName);
        return m_answer;
    }
    // Shared, so that the test still reads it after handing the service over.
    std::shared_ptr<QStringList> suggestions = std::make_shared<QStringList>();

private:
    std::optional<QString> m_answer;
};

} // namespace morvane::test
