/*
 * Keeps one optional line of text for the whole process and signals only when a different value is
 * stored.
 */
#include "app/morvane_splash_status.h"

namespace morvane {

void MorvaneSplashStatus::setText(std::optional<QString> text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    emit changed();
}

MorvaneSplashStatus &morvaneSplashStatus()
{
    static MorvaneSplashStatus status;
    return status;
}

} // namespace morvane
