// The status line of the splash window ("Открываем «…»"), one for the process: start-up writes it
// while it reopens the last project, the splash window shows it.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace morvane {

class MorvaneSplashStatus : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<QString> &text() const { return m_text; }
    void setText(std::optional<QString> text);

signals:
    void changed();

private:
    std::optional<QString> m_text;
};

MorvaneSplashStatus &morvaneSplashStatus();

} // namespace morvane
