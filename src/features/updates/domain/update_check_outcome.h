// What one update check found, and what the about sheet says about it.
#pragma once

namespace morvane {

enum class UpdateCheckOutcome { upToDate, updateAvailable, failed };

enum class AppUpdateStatus { upToDate, updateAvailable, unavailable };

constexpr AppUpdateStatus appUpdateStatusFor(UpdateCheckOutcome outcome)
{
    switch (outcome) {
    case UpdateCheckOutcome::upToDate:
        return AppUpdateStatus::upToDate;
    case UpdateCheckOutcome::updateAvailable:
        return AppUpdateStatus::updateAvailable;
    case UpdateCheckOutcome::failed:
        break;
    }
    return AppUpdateStatus::unavailable;
}

} // namespace morvane
