// Where the providers live. Each root is a setting read from the environment with a public
// default; only https is accepted, or plain http to a loopback address (the tests' fake servers).
#pragma once

#include <QString>
#include <QUrl>

namespace morvane {

struct AgentServiceRoots
{
    QUrl deepSeekApiRoot;
    QUrl gigaChatApiRoot;
    QUrl gigaChatAuthUrl;
    // A PEM file whose certificates are trusted for GigaChat's requests only; empty when unset.
    QString gigaChatCaFile;

    // Throws MorvaneException naming the setting that holds an address it refuses.
    static AgentServiceRoots fromEnvironment();
};

// https, or http to 127.0.0.1, ::1 or localhost.
bool isAcceptedServiceUrl(const QUrl &url);
// `root` with `path` appended to its own path ("https://h/api" + "/v1/chat" → "https://h/api/v1/chat").
QUrl serviceUrl(const QUrl &root, const QString &path);

} // namespace morvane
