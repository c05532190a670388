/*
 * Runs Xvfb as a child process for the object's lifetime: the constructor blocks until the server
 * has printed its display number, apply() puts that display into another program's environment,
 * and the destructor stops the server.
 */
#include "support/private_x_server.h"

#include <QtGlobal>

namespace morvane::bench {

PrivateXServer::PrivateXServer()
{
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"),
        QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
        QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    m_server.start();
    // Descriptor 1 given to -displayfd is the server's standard output, so a line "99" read here
    // becomes ":99".
    if (m_server.waitForStarted(10000) && m_server.waitForReadyRead(10000))
        m_display = u':' + QString::fromLatin1(m_server.readLine().trimmed());
    // A lone ":" has size 1: no number came.
    if (m_display.size() < 2)
        qFatal("Xvfb не запустился: замер идёт в настоящем окне X11");
}

PrivateXServer::~PrivateXServer()
{
    m_server.terminate();
    if (!m_server.waitForFinished(5000))
        m_server.kill();
}

void PrivateXServer::apply(QProcessEnvironment &environment) const
{
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
}

} // namespace morvane::bench
