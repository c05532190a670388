/*
 * Builds ids as a prefix followed by the time, alone or with a random number or a running counter;
 * time and randomness are read through IdSources.
 */
#include "core/text/ids.h"

#include "core/text/utc_time.h"

#include <QRandomGenerator>

namespace morvane {

qint64 IdSources::micros() const
{
    // Calling an empty std::function would throw, hence the test first.
    return nowMicroseconds ? nowMicroseconds() : systemMicrosecondsNow();
}

quint32 IdSources::random() const
{
    return random32 ? random32() : QRandomGenerator::system()->generate();
}

QString toBase36(quint64 value)
{
    return QString::number(value, 36);
}

QString newIdSuffix(const IdSources &sources)
{
    return toBase36(quint64(sources.micros())) + u'-' + toBase36(sources.random());
}

QString newTypedId(QStringView prefix, const IdSources &sources)
{
    return prefix.toString() + newIdSuffix(sources);
}

QString newMicrosecondId(QStringView prefix, const IdSources &sources)
{
    return prefix.toString() + QString::number(sources.micros());
}

QString CountedIdGenerator::next(QStringView prefix)
{
    // The counter starts at 0 and is never reset, so it also separates ids when the clock steps
    // back.
    return prefix.toString() + QString::number(m_sources.micros()) + u'-' + QString::number(m_counter++);
}

} // namespace morvane
