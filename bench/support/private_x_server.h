// An X server of the benchmark's own (Xvfb, which picks a free display itself), so that an
// author's action is measured on X11 as the program runs for an author, with Qt's default
// transport, never offscreen.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace morvane::bench {

class PrivateXServer
{
public:
    // Fails the run when no server starts: a figure taken offscreen would hide what a frame costs.
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    const QString &display() const { return m_display; }
    // `environment` pointed at this server through the xcb platform.
    void apply(QProcessEnvironment &environment) const;

private:
    QProcess m_server;
    QString m_display;
};

} // namespace morvane::bench
