// Identifiers of chapters, characters, edits, notes, sessions and versions. The clock and the
// random source are injectable so that tests can pin them.
#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace morvane {

struct IdSources
{
    std::function<qint64()> nowMicroseconds; // empty: the system clock
    std::function<quint32()> random32;       // empty: a cryptographically secure source

    qint64 micros() const;
    quint32 random() const;
};

// Lower-case base 36 ("0"-"9", "a"-"z").
QString toBase36(quint64 value);

// The current time in microseconds in base 36, "-", a secure random number below 2^32 in base 36.
QString newIdSuffix(const IdSources &sources = {});

// prefix + newIdSuffix(): "chapter-…", "char-…".
QString newTypedId(QStringView prefix, const IdSources &sources = {});

// prefix + the current time in microseconds in decimal: "note-…", "version-…".
QString newMicrosecondId(QStringView prefix, const IdSources &sources = {});

// prefix + microseconds in decimal + "-" + a counter of this generator: two ids made in the same
// microsecond still differ.
class CountedIdGenerator
{
public:
    explicit CountedIdGenerator(IdSources sources = {})
        : m_sources(std::move(sources))
    {
    }
    QString next(QStringView prefix);

private:
    IdSources m_sources;
    quint64 m_counter = 0;
};

} // namespace morvane
