#include "app/project_open_curtain.h"
#include "app/project_open_stage_bar.h"
#include "core/ui/frame_drawn.h"
#include "core/ui/morvane_theme.h"
#include "features/project/application/project_open_progress.h"
#include "support/paint_count.h"
#include "support/test_registry.h"

#include <QAnimationDriver>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace morvane;

namespace {

void waitForFrame(QWidget *widget)
{
    bool drawn = false;
    nextFrameDrawn(widget).andThen([&drawn] { drawn = true; });
    QTRY_VERIFY(drawn);
}

// The animations' clock, moved by the test alone: a fade stands still between two steps, however
// long a busy machine takes over them.
class SteppedClock : public QAnimationDriver
{
public:
    SteppedClock() { install(); }
    ~SteppedClock() override { uninstall(); }
    void advanceBy(qint64 milliseconds)
    {
        // An animation just started joins the clock at the queued call that starts its timer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        m_elapsed += milliseconds;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

// A screen of one colour, counting its paints.
class Plain : public QWidget
{
public:
    explicit Plain(QColor colour)
        : m_colour(colour)
    { }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), m_colour);
    }

private:
    QColor m_colour;
};

struct CurtainFixture
{
    ProjectOpenProgress progress;
    QPushButton *button = new QPushButton(QStringLiteral("Открыть"));
    ProjectOpenCurtain curtain { &progress, button };
    int clicks = 0;

    CurtainFixture()
    {
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        curtain.resize(800, 600);
    }

    QWidget *layer() const
    {
        return curtain.findChild<QWidget *>(QStringLiteral("project-open-curtain"));
    }
    QString text(const char *key) const
    {
        const auto labels = curtain.findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->objectName() == QLatin1String(key))
                return label->text();
        }
        return QStringLiteral("<none>");
    }
    QList<ProjectOpenStageBar *> bars() const
    {
        return curtain.findChild<QWidget *>(QStringLiteral("project-open-stages"))
            ->findChildren<ProjectOpenStageBar *>();
    }
    // (done, pulsing) for each bar, as "DP", "D-" or "--".
    QString barStates() const
    {
        QString states;
        for (ProjectOpenStageBar *bar : bars()) {
            states += bar->targetColour() == theme::kAccent ? u'D' : u'-';
            states += bar->isPulsing() ? u'P' : u'-';
            states += u' ';
        }
        return states.trimmed();
    }
    void clickThroughWindow()
    {
        const QPoint centre = button->mapTo(&curtain, button->rect().center());
        QTest::mouseClick(curtain.windowHandle(), Qt::LeftButton, {}, centre);
    }
};

} // namespace

class TestProjectOpenCurtain : public QObject
{
    Q_OBJECT

private slots:
    void hiddenUntilAProjectIsOpened()
    {
        CurtainFixture fx;
        QCOMPARE(fx.curtain.fade(), 0.0);
        QVERIFY(fx.layer()->isHidden());
    }

    void followsTheStages_data()
    {
        QTest::addColumn<int>("intent");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("bars");
        const int open = int(ProjectOpenIntent::open);
        const int create = int(ProjectOpenIntent::create);
        QTest::newRow("reading the file")
            << open << int(ProjectOpenStage::file) << "Открываем проект"
            << "Читаем файл проекта"
            << "DP -- --";
        QTest::newRow("writing a new file")
            << create << int(ProjectOpenStage::file) << "Создаём проект"
            << "Записываем файл"
            << "DP -- --";
        QTest::newRow("chapters") << open << int(ProjectOpenStage::chapters) << "Открываем проект"
                                  << "Собираем главы"
                                  << "D- DP --";
        QTest::newRow("pages") << create << int(ProjectOpenStage::pages) << "Создаём проект"
                               << "Размечаем страницы"
                               << "D- D- DP";
    }

    void followsTheStages()
    {
        QFETCH(int, intent);
        QFETCH(int, stage);
        QFETCH(QString, headline);
        QFETCH(QString, label);
        QFETCH(QString, bars);
        CurtainFixture fx;
        fx.progress.begin(ProjectOpenIntent(intent));
        if (stage >= int(ProjectOpenStage::chapters))
            fx.progress.report(ProjectOpenStage::chapters);
        if (stage >= int(ProjectOpenStage::pages))
            fx.progress.report(ProjectOpenStage::pages);

        QCOMPARE(fx.text("project-open-headline"), headline);
        QCOMPARE(fx.text("project-open-stage-label"), label);
        QCOMPARE(fx.barStates(), bars);
        QVERIFY(fx.layer()->isVisible() || !fx.curtain.isVisible());
        QTRY_COMPARE(fx.curtain.fade(), 1.0);
    }

    void blocksInputWhileRunningAndFadesOut()
    {
        CurtainFixture fx;
        fx.curtain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.curtain));
        fx.clickThroughWindow();
        QCOMPARE(fx.clicks, 1);

        fx.progress.begin(ProjectOpenIntent::open);
        QTRY_COMPARE(fx.curtain.fade(), 1.0);
        fx.clickThroughWindow();
        QCOMPARE(fx.clicks, 1);

        // Failing to open finishes at once: input passes while the curtain fades away.
        fx.progress.finish();
        QCOMPARE(fx.barStates(), QStringLiteral("D- -- --"));
        QVERIFY(fx.curtain.fade() > 0.0);
        fx.clickThroughWindow();
        QCOMPARE(fx.clicks, 2);
        QTRY_COMPARE(fx.curtain.fade(), 0.0);
        QVERIFY(fx.layer()->isHidden());
    }

    // Fully up, the curtain hides the screen under it: what changes there is not drawn for
    // nothing (the book's whole first drawing, under a cover about to lift), and shows once the
    // curtain starts to fade.
    void drawsNothingUnderItWhileFullyUp()
    {
        CurtainFixture fx;
        const test::PaintCount content({ fx.button });
        fx.curtain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.curtain));
        fx.progress.begin(ProjectOpenIntent::open);
        QTRY_COMPARE(fx.curtain.fade(), 1.0);
        waitForFrame(&fx.curtain);

        const int before = content.paints;
        fx.button->setText(QStringLiteral("Книга"));
        fx.button->update();
        waitForFrame(&fx.curtain);
        QCOMPARE(content.paints, before);

        fx.progress.finish();
        QTRY_VERIFY(content.paints > before);
        QTRY_COMPARE(fx.curtain.fade(), 0.0);
    }

    // While it fades, the screen under it shows through: every frame of the fade blends the whole
    // of it, and it is drawn once for all of them, not once a frame.
    void fadesOverAScreenDrawnOnce()
    {
        SteppedClock clock;
        ProjectOpenProgress progress;
        auto *screen = new Plain(QColor(200, 40, 40));
        ProjectOpenCurtain curtain(&progress, screen);
        curtain.resize(400, 300);
        curtain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        auto *layer = curtain.findChild<QWidget *>(QStringLiteral("project-open-curtain"));
        const test::PaintCount curtainFrames({ layer });
        progress.begin(ProjectOpenIntent::open);
        clock.advanceBy(ProjectOpenCurtain::kFadeInMilliseconds);
        QCOMPARE(curtain.fade(), 1.0);
        waitForFrame(&curtain);
        progress.finish();

        const int before = screen->paints;
        const int framesBefore = curtainFrames.paints;
        for (int frame = 1; frame <= 8; ++frame) {
            clock.advanceBy(20);
            QVERIFY(curtain.fade() > 0.0 && curtain.fade() < 1.0);
            curtain.repaint();
        }
        QCOMPARE(curtainFrames.paints - framesBefore, 8);
        QCOMPARE(screen->paints - before, 1);

        // What the author sees is the screen under the curtain's colour at the curtain's strength.
        const double fade = curtain.fade();
        const QColor seen = curtain.grab().toImage().pixelColor(10, 10);
        const QColor cover = theme::kWindowBackground;
        const auto blend = [fade](int under, int over) {
            return int(std::lround(under * (1 - fade) + over * fade));
        };
        QVERIFY2(std::abs(seen.red() - blend(200, cover.red())) <= 2, qPrintable(seen.name()));
        QVERIFY2(std::abs(seen.green() - blend(40, cover.green())) <= 2, qPrintable(seen.name()));
        QVERIFY2(std::abs(seen.blue() - blend(40, cover.blue())) <= 2, qPrintable(seen.name()));

        // Gone, the curtain shows the screen itself.
        clock.advanceBy(ProjectOpenCurtain::kFadeOutMilliseconds);
        QCOMPARE(curtain.fade(), 0.0);
        QVERIFY(layer->isHidden());
        QTRY_VERIFY(screen->paints > before + 1);
    }

    // A key typed while the cover lifts shows at the next frame, not when the fade has ended.
    void aKeyTypedWhileItFadesShowsAtOnce()
    {
        SteppedClock clock;
        ProjectOpenProgress progress;
        auto *field = new QLineEdit;
        const test::PaintCount fieldPaints({ field });
        ProjectOpenCurtain curtain(&progress, field);
        curtain.resize(400, 300);
        curtain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        field->setFocus();
        progress.begin(ProjectOpenIntent::open);
        clock.advanceBy(ProjectOpenCurtain::kFadeInMilliseconds);
        progress.finish();
        clock.advanceBy(40);
        curtain.repaint();
        const int before = fieldPaints.paints;
        clock.advanceBy(20);
        curtain.repaint();
        QCOMPARE(fieldPaints.paints, before);

        QTest::keyClick(field, Qt::Key_A);
        QCOMPARE(field->text(), QStringLiteral("a"));
        clock.advanceBy(20);
        QVERIFY(curtain.fade() > 0.0);
        curtain.repaint();
        QVERIFY(fieldPaints.paints > before);
    }

    void beginningAgainWhileFadingOutTurnsBack()
    {
        CurtainFixture fx;
        fx.progress.begin(ProjectOpenIntent::open);
        QTRY_COMPARE(fx.curtain.fade(), 1.0);
        fx.progress.finish();
        QTRY_VERIFY(fx.curtain.fade() < 0.9);
        const double turnedAt = fx.curtain.fade();
        fx.progress.begin(ProjectOpenIntent::open);
        QVERIFY(fx.curtain.fade() >= turnedAt);
        QTRY_COMPARE(fx.curtain.fade(), 1.0);
    }

    void alreadyRunningShowsAtOnce()
    {
        ProjectOpenProgress progress;
        progress.begin(ProjectOpenIntent::create);
        ProjectOpenCurtain curtain(&progress, new QWidget);
        QCOMPARE(curtain.fade(), 1.0);
    }
};

MORVANE_TEST(TestProjectOpenCurtain)
#include "tst_project_open_curtain.moc"
