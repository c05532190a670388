// A failure of the spelling library. Its short English messages are for the log only and never
// reach the author: spell checking that cannot start simply stays off.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace morvane {

class HunspellException : public std::exception
{
public:
    explicit HunspellException(QString message)
        : m_message(std::move(message))
        , m_text(toString().toUtf8())
    { }

    const QString &message() const noexcept { return m_message; }
    QString toString() const { return QStringLiteral("HunspellException: ") + m_message; }
    const char *what() const noexcept override { return m_text.constData(); }

private:
    QString m_message;
    QByteArray m_text;
};

} // namespace morvane
