// The words and the dot colour of the title bar's save state.
#pragma once

#include "app/morvane_window_title.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace morvane {

// For `saved`: "Все изменения сохранены" without a time, "Сохранено только что" within the first
// minute, then "Сохранено 3 минуты назад" with whole minutes elapsed at `now`.
QString saveIndicatorLabel(
    MorvaneSaveIndicator indicator, const std::optional<QDateTime> &savedAt, const QDateTime &now);

QColor saveIndicatorColour(MorvaneSaveIndicator indicator);

// "Последнее изменение: 14:05" in local time, "Последнее изменение: только что" without a time.
QString lastChangeTitle(const std::optional<QDateTime> &savedAt);

} // namespace morvane
