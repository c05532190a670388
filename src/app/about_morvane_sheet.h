// The about sheet: the product, its version and build, what is new in this release, the maker's
// site and the update check.
#pragma once

#include "features/updates/domain/update_check_outcome.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace morvane {

inline const QString kMakerName = QStringLiteral("Vesk");
inline const QString kMakerDomain = QStringLiteral("vesk.studio");

using UpdateStatusCheck = std::function<QFuture<AppUpdateStatus>()>;

class AboutMorvaneSheet : public QWidget
{
    Q_OBJECT

public:
    explicit AboutMorvaneSheet(UpdateStatusCheck check, QWidget *parent = nullptr);

    bool isChecking() const { return m_checking; }
    const std::optional<AppUpdateStatus> &status() const { return m_status; }

    // Runs the check unless one is running; the answer shows once it comes, if the sheet is
    // still there.
    void check();

private:
    void showStatus();

    UpdateStatusCheck m_check;
    bool m_checking = false;
    std::optional<AppUpdateStatus> m_status;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_checkButton = nullptr;
};

// Opens the sheet over `context`'s window, 560 px wide; completes when it closes.
QFuture<void> showAboutMorvaneSheet(QWidget *context, UpdateStatusCheck check,
                                    bool checkAtOnce = false);

} // namespace morvane
