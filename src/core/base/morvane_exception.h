// The one base of every failure that reaches the author: it carries a single Russian message,
// and its text form is that message alone.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace morvane {

class MorvaneException : public std::exception
{
public:
    explicit MorvaneException(QString message);

    const QString &message() const noexcept { return m_message; }
    QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Declares a named subclass that only forwards the message, so that callers can catch one kind.
#define MORVANE_DECLARE_EXCEPTION(Name, Base)                                                     \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
    };

// A file of the system could not be written (the target stays as it was). `reason` is why, as a
// phrase that follows a colon ("на диске не осталось места"), for a caller that tells the author
// in its own words what was not saved; empty when the failure does not say.
class FileWriteException : public MorvaneException
{
public:
    explicit FileWriteException(QString message, QString reason = {});

    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

} // namespace morvane
