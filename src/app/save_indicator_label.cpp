/*
 * Turns the save state into what the title bar shows: a Russian label, a dot colour and a title
 * with the time of the last change. The functions keep no state, and the caller passes the current
 * time in, so a label that counts minutes is only as fresh as the last call.
 */
#include "app/save_indicator_label.h"

#include "core/text/russian_plural.h"
#include "core/ui/morvane_theme.h"

namespace morvane {

QString saveIndicatorLabel(
    MorvaneSaveIndicator indicator, const std::optional<QDateTime> &savedAt, const QDateTime &now)
{
    switch (indicator) {
    case MorvaneSaveIndicator::pending:
        return QStringLiteral("Есть несохранённые правки");
    case MorvaneSaveIndicator::saving:
        return QStringLiteral("Сохранение");
    case MorvaneSaveIndicator::failed:
        return QStringLiteral("Не удалось сохранить");
    case MorvaneSaveIndicator::saved:
        break;
    }
    if (!savedAt)
        return QStringLiteral("Все изменения сохранены");
    // Whole minutes, rounded down: 59 s gives 0 and reads as just now, 185 s gives 3. A `savedAt`
    // later than `now` gives zero or less and also reads as just now.
    const qint64 minutes = savedAt->secsTo(now) / 60;
    if (minutes < 1)
        return QStringLiteral("Сохранено только что");
    return QStringLiteral("Сохранено %1 назад")
        .arg(russianCount(
            minutes, QStringLiteral("минуту"), QStringLiteral("минуты"), QStringLiteral("минут")));
}

QColor saveIndicatorColour(MorvaneSaveIndicator indicator)
{
    switch (indicator) {
    case MorvaneSaveIndicator::pending:
        return theme::kPending;
    case MorvaneSaveIndicator::failed:
        return theme::kDanger;
    case MorvaneSaveIndicator::saved:
    // Saving keeps the accent colour of the saved state, so only the label tells the two apart.
    case MorvaneSaveIndicator::saving:
        break;
    }
    return theme::kAccent;
}

QString lastChangeTitle(const std::optional<QDateTime> &savedAt)
{
    const QString when = savedAt ? savedAt->toLocalTime().toString(QStringLiteral("HH:mm"))
                                 : QStringLiteral("только что");
    return QStringLiteral("Последнее изменение: ") + when;
}

} // namespace morvane
