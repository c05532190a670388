// The TLS trust of GigaChat's requests: the system's roots plus, when the setting names one, the
// certificates of a PEM file. The extra roots go into these requests' own configuration, never
// into the process-wide one.
#pragma once

#include <QSslConfiguration>
#include <QString>

namespace morvane {

inline constexpr auto kGigaChatCaSetting = "MORVANE_GIGACHAT_CA_FILE";

// Throws MorvaneException when `caFile` is set but holds no certificate.
QSslConfiguration gigaChatTlsConfiguration(const QString &caFile);

} // namespace morvane
