// The dotted background: a dot every 20 px from 10 px in, in the colour of the workspace tone.
#include "support/test_registry.h"

#include "core/ui/workspace_dot_pattern.h"

#include <QTest>

using namespace morvane;

namespace {

// The pattern over an opaque backdrop of `backdrop`, as the author sees it.
QImage rendered(WorkspaceTone tone, const QColor &backdrop, QSize size,
    std::function<void(WorkspaceDotPattern &)> change = {})
{
    QWidget paper;
    paper.setAutoFillBackground(true);
    QPalette palette = paper.palette();
    palette.setColor(QPalette::Window, backdrop);
    paper.setPalette(palette);
    paper.resize(size);
    auto *pattern = new WorkspaceDotPattern(tone, &paper);
    pattern->resize(size);
    if (change)
        change(*pattern);
    return paper.grab().toImage();
}

} // namespace

class TestWorkspaceDotPattern : public QObject
{
    Q_OBJECT

private slots:
    void dotsSitOnTheGrid()
    {
        const QImage image = rendered(WorkspaceTone::neutral, Qt::white, QSize(65, 45));
        // The 0.8 px dot covers parts of the four pixels around its centre.
        const auto dotted = [&image](int x, int y) {
            return image.pixelColor(x - 1, y - 1).lightness() < 255
                && image.pixelColor(x, y).lightness() < 255;
        };
        for (int x : { 10, 30, 50 }) {
            for (int y : { 10, 30 })
                QVERIFY2(dotted(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
        for (const QPoint empty : { QPoint(0, 0), QPoint(20, 20), QPoint(5, 10), QPoint(40, 30),
                 QPoint(10, 20), QPoint(62, 42) })
            QCOMPARE(image.pixelColor(empty), QColor(Qt::white));
    }

    void toneColours_data()
    {
        QTest::addColumn<WorkspaceTone>("tone");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("neutral") << WorkspaceTone::neutral << QColor(0x8C, 0x87, 0x7F, 85);
        QTest::newRow("warm") << WorkspaceTone::warm << QColor(0x8F, 0x82, 0x70, 56);
        QTest::newRow("dark") << WorkspaceTone::dark << QColor(0xFF, 0xFF, 0xFF, 56);
    }

    void toneColours()
    {
        QFETCH(WorkspaceTone, tone);
        QFETCH(QColor, colour);
        QCOMPARE(WorkspaceDotPattern::dotColour(tone), colour);
    }

    void changingTheToneRepaintsTheDots()
    {
        // Neutral dots vanish against black; after the switch to the dark tone they show light.
        const QImage image = rendered(
            WorkspaceTone::neutral, Qt::black, QSize(40, 40), [](WorkspaceDotPattern &pattern) {
                pattern.grab();
                pattern.setTone(WorkspaceTone::dark);
            });
        const QColor dot = image.pixelColor(10, 10);
        QVERIFY(dot.red() == dot.blue() && dot.red() > 0);
        QCOMPARE(WorkspaceDotPattern().objectName(), QStringLiteral("workspace-dot-pattern"));
    }
};

MORVANE_TEST(TestWorkspaceDotPattern)
#include "tst_workspace_dot_pattern.moc"
