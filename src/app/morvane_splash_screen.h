// The small frameless window shown while the application starts: the splash picture, the name
// "Морвейн" and the status line in the lower right corner.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace morvane {

class MorvaneSplashStatus;

inline constexpr int kSplashWidth = 680;
inline constexpr int kSplashHeight = 460;
inline constexpr int kMinimumSplashMilliseconds = 1400;

class MorvaneSplashScreen : public QWidget
{
    Q_OBJECT

public:
    // Follows `status` (not owned) for as long as both live.
    explicit MorvaneSplashScreen(MorvaneSplashStatus &status, QWidget *parent = nullptr);

    // Centres the window on the primary screen.
    void centre();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showStatus();

    MorvaneSplashStatus &m_status;
    QPixmap m_picture;
    QLabel *m_statusLabel;
};

} // namespace morvane
