// A file's size as the author reads it in Russian: "1 байт", "512 байт", "1,5 КБ", "293 КБ".
#pragma once

#include <QString>

namespace morvane {

// Bytes agree with their number below a kilobyte; above, the size is counted in binary
// kilobytes, megabytes, gigabytes or terabytes, with one decimal below ten.
QString russianFileSize(qint64 bytes);

} // namespace morvane
