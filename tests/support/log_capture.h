// Captures the debug log while it lives, so that a test can assert on the fixed-prefix lines.
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace morvane::test {

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Every message so far, as "category: text".
    QStringList lines() const;
    // The messages that begin with `prefix` (the category left out).
    QStringList linesStartingWith(const QString &prefix) const;

private:
    QtMessageHandler m_previous;
};

} // namespace morvane::test
