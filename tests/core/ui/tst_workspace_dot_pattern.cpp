// The dotted background: a dot every 20 px from 10 px in, in the colour asked for.
#include "support/test_registry.h"

#include "core/ui/workspace_dot_pattern.h"

#include <QTest>

using namespace morvane;

class TestWorkspaceDotPattern : public QObject
{
    Q_OBJECT

private slots:
    void dotsSitOnTheGrid()
    {
        QWidget paper;
        paper.setAutoFillBackground(true);
        QPalette palette = paper.palette();
        palette.setColor(QPalette::Window, Qt::white);
        paper.setPalette(palette);
        paper.resize(65, 45);
        auto *pattern = new WorkspaceDotPattern(QColor(0, 0, 0, 255), &paper);
        pattern->resize(paper.size());
        const QImage image = paper.grab().toImage();
        const auto darkAround = [&image](int x, int y) {
            // The 0.8 px dot covers parts of the four pixels around its centre.
            return image.pixelColor(x - 1, y - 1).lightness() < 255
                && image.pixelColor(x, y).lightness() < 255;
        };
        for (int x : {10, 30, 50}) {
            for (int y : {10, 30})
                QVERIFY2(darkAround(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
        for (const QPoint empty : {QPoint(0, 0), QPoint(20, 20), QPoint(5, 10), QPoint(40, 30),
                                   QPoint(10, 20), QPoint(62, 42)})
            QCOMPARE(image.pixelColor(empty), QColor(Qt::white));
        QCOMPARE(pattern->objectName(), QStringLiteral("workspace-dot-pattern"));
    }

    void colourChangeRepaints()
    {
        QWidget paper;
        paper.resize(40, 40);
        auto *pattern = new WorkspaceDotPattern(dots::kNeutral, &paper);
        pattern->resize(40, 40);
        pattern->setDotColour(QColor(255, 0, 0));
        const QImage image = pattern->grab().toImage();
        const QColor dot = image.pixelColor(10, 10);
        QVERIFY(dot.red() > dot.green());
    }
};

MORVANE_TEST(TestWorkspaceDotPattern)
#include "tst_workspace_dot_pattern.moc"
