/*
 * Runs a test row at a wanted device pixel ratio and compares what a window shows with a fresh
 * drawing of it. When the screen has another ratio, the test program is started again for the one
 * row with the scale variable set, and the outcome comes back through its exit code. The frame
 * check cuts each widget out of the window's backing store and out of a new grab, and compares the
 * pixels.
 */
#include "support/screen_ratio.h"

#include "support/test_registry.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace morvane::test {

namespace {

const char kScaleVariable[] = "QT_SCALE_FACTOR";

// The device pixels wholly inside `widget`, in its window's picture of `ratio`: a pixel it
// shares with a neighbour at a fractional ratio is the neighbour's too.
QRect devicePixelsOf(QWidget *widget, qreal ratio)
{
    const QRectF area(
        QPointF(widget->mapTo(widget->window(), QPoint())) * ratio, QSizeF(widget->size()) * ratio);
    // Rounded inwards on both sides; the 1 is taken off because QRect's corner points are
    // inclusive. At ratio 1.5 a widget at x 1, 3 wide, covers 1.5 to 6, which gives pixels 2 to 5.
    const int left = int(std::ceil(area.left()));
    const int top = int(std::ceil(area.top()));
    return QRect(QPoint(left, top),
        QPoint(int(std::floor(area.right())) - 1, int(std::floor(area.bottom())) - 1));
}

QImage cut(const QImage &window, QWidget *widget)
{
    // Both pictures are brought to one format, since QImage counts pictures of different formats
    // as unequal.
    QImage picture = window.copy(devicePixelsOf(widget, window.devicePixelRatio()))
                         .convertToFormat(QImage::Format_RGB32);
    picture.setDevicePixelRatio(1);
    return picture;
}

} // namespace

qreal screenRatio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

bool runsOnScreenOfRatio(qreal ratio)
{
    if (qFuzzyCompare(screenRatio(), ratio))
        return true;
    // A copy already started for a ratio it did not get would start copies without end.
    if (qEnvironmentVariableIsSet(kScaleVariable)) {
        QTest::qFail(qPrintable(QStringLiteral("the screen has %1 device pixels to a pixel, not %2")
                                    .arg(screenRatio())
                                    .arg(ratio)),
            __FILE__, __LINE__);
        return false;
    }
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kScaleVariable), QString::number(ratio));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    // The copy's main() takes the file's stem as its first argument and hands the rest to Qt Test,
    // which reads "function:tag" as the one row to run.
    const QString row
        = QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
            QString::fromUtf8(QTest::currentDataTag()));
    copy.start(QCoreApplication::applicationFilePath(), { currentTestFile(), row });
    // Waited for as long as it runs: a busy machine only makes it slower.
    copy.waitForFinished(-1);
    if (copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("at ratio %1:\n%2")
                                    .arg(ratio)
                                    .arg(QString::fromUtf8(copy.readAll()))),
            __FILE__, __LINE__);
        return false;
    }
    // False after a success too: the row has already run in the copy, and the caller must not run
    // it again here.
    return false;
}

bool showsAFreshFrame(const QList<QWidget *> &widgets)
{
    if (widgets.isEmpty())
        return false;
    QWidget *window = widgets.constFirst()->window();
    QBackingStore *store = window->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    // Only a backing store that paints into a QImage can be read directly; with any other the
    // answer is false, not a skipped check.
    if (!device || device->devType() != QInternal::Image)
        return false;
    // Taken before the grab, so that it holds what the earlier repaints left.
    const QImage shown = *static_cast<const QImage *>(device);
    const QImage fresh = window->grab().toImage();
    return std::all_of(widgets.cbegin(), widgets.cend(),
        [&](QWidget *widget) { return cut(shown, widget) == cut(fresh, widget); });
}

} // namespace morvane::test
