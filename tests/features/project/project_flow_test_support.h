// Helpers of the tests that create, open and change projects on real files: the save dialog's
// answer given in advance, and the result of a project operation once it has completed.
#pragma once

#include "features/project/application/project_save_location_service.h"
#include "support/future_wait.h"

#include <QFuture>
#include <QStringList>

#include <memory>
#include <optional>
#include <type_traits>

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

// The operation's result once its completion has come through the event loop; its failure is
// thrown.
template<typename T>
T await(QFuture<T> future)
{
    settle(future, 60000);
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

} // namespace morvane::test
