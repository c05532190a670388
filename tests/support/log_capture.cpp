/*
 * Puts a handler of its own in place of Qt's process-wide one and gives the previous one back when
 * destroyed. The handler is a plain function without an object, so the lines live in globals, and
 * a new LogCapture empties them for all.
 */
#include "support/log_capture.h"

#include <QLoggingCategory>
#include <QMutex>

namespace morvane::test {
namespace {

struct Captured
{
    QString category;
    QString text;
};

// Guards g_lines, since Qt calls the handler on whichever thread logs.
QMutex g_mutex;
QList<Captured> g_lines;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_mutex);
    g_lines.append({QString::fromUtf8(context.category ? context.category : "default"), message});
}

} // namespace

LogCapture::LogCapture()
{
    {
        QMutexLocker lock(&g_mutex);
        g_lines.clear();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("morvane.*=true"));
    m_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    QStringList result;
    for (const Captured &line : g_lines)
        result.append(line.category + QStringLiteral(": ") + line.text);
    return result;
}

QStringList LogCapture::linesStartingWith(const QString &prefix) const
{
    QMutexLocker lock(&g_mutex);
    QStringList result;
    for (const Captured &line : g_lines) {
        if (line.text.startsWith(prefix))
            result.append(line.text);
    }
    return result;
}

} // namespace morvane::test
