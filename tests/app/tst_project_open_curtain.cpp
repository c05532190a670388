#include "app/project_open_curtain.h"
#include "app/project_open_curtain_layer.h"
#include "app/project_open_stage_bar.h"
#include "core/ui/frame_drawn.h"
#include "core/ui/morvane_theme.h"
#include "features/project/application/project_open_progress.h"
#include "support/paint_count.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

#include <sys/resource.h>

using namespace morvane;

namespace {

void waitForFrame(QWidget *widget)
{
    bool drawn = false;
    nextFrameDrawn(widget).andThen([&drawn] { drawn = true; });
    QTRY_VERIFY(drawn);
}

// The curtain's fade held still and moved by hand, frame by frame: a busy machine cannot run it
// past a frame a test looks at.
class HeldFade
{
public:
    explicit HeldFade(ProjectOpenCurtain &curtain)
        : m_curtain(curtain)
    { }
    // Once the curtain has started to move, it is held where it is.
    void holdOnceFading()
    {
        QTRY_VERIFY(m_curtain.isFading());
        animation()->pause();
    }
    int time() const { return animation()->currentTime(); }
    void moveTo(int milliseconds)
    {
        animation()->setCurrentTime(milliseconds);
        m_curtain.repaint();
    }

private:
    QVariantAnimation *animation() const { return m_curtain.findChild<QVariantAnimation *>(); }
    ProjectOpenCurtain &m_curtain;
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

// A screen whose drawing is long (as a book's first drawing is): each paint takes at least
// 10 ms of the processor, and notes the area it drew and the turn of the event loop it came in.
class SlowScreen : public QWidget
{
public:
    SlowScreen()
    {
        m_turns.setInterval(0);
        QObject::connect(&m_turns, &QTimer::timeout, [this] { ++turn; });
        m_turns.start();
    }
    int turn = 0;
    QList<QPair<int, QRect>> paints;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        paints.append({ turn, event->rect() });
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < 10) { }
        QPainter(this).fillRect(event->rect(), Qt::darkGreen);
    }

private:
    QTimer m_turns;
};

// The page faults the calling thread has taken: every page of memory the system hands out fresh
// is one, and costs the window thread a few microseconds on a quick machine, tens on a slow one.
long pageFaultsOfThisThread()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A book's card on the launcher: it begins the opening on the author's release or key, and then
// passes the event on to its parents as a plain widget does.
class OpeningCard : public QWidget
{
public:
    OpeningCard(ProjectOpenProgress &progress, QWidget *parent)
        : QWidget(parent)
        , m_progress(progress)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_progress.begin(ProjectOpenIntent::open);
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        m_progress.begin(ProjectOpenIntent::open);
        QWidget::keyPressEvent(event);
    }

private:
    ProjectOpenProgress &m_progress;
};

// A curtain of 400 by 300 shown over the given screen.
template <typename Screen> struct ShownCurtain
{
    explicit ShownCurtain(Screen *shown)
        : screen(shown)
        , curtain(&progress, shown)
    {
        curtain.resize(400, 300);
        curtain.show();
    }
    ProjectOpenProgress progress;
    Screen *screen;
    ProjectOpenCurtain curtain;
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

    // Lifting, the curtain says where the opening ended: every stage done, none still under way,
    // under the last stage's label, never the first stage's label over full bars.
    void liftsSayingWhereTheOpeningEnded()
    {
        CurtainFixture fx;
        fx.curtain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.curtain));
        fx.progress.begin(ProjectOpenIntent::create);
        fx.progress.report(ProjectOpenStage::chapters);
        fx.progress.report(ProjectOpenStage::pages);
        QTRY_COMPARE(fx.curtain.fade(), 1.0);

        fx.progress.finish();
        QCOMPARE(fx.text("project-open-headline"), QStringLiteral("Создаём проект"));
        QCOMPARE(fx.text("project-open-stage-label"), QStringLiteral("Размечаем страницы"));
        QCOMPARE(fx.barStates(), QStringLiteral("D- D- D-"));
        QTRY_COMPARE(fx.curtain.fade(), 0.0);

        // The next opening starts over from the first stage, from the curtain's first frame: the
        // last opening's segments are not drawn full under the first stage's label.
        fx.progress.begin(ProjectOpenIntent::open);
        QCOMPARE(fx.text("project-open-stage-label"), QStringLiteral("Читаем файл проекта"));
        QCOMPARE(fx.barStates(), QStringLiteral("DP -- --"));
        QCOMPARE(fx.bars().at(1)->currentColour(), theme::kBorder);
        QCOMPARE(fx.bars().at(2)->currentColour(), theme::kBorder);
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
    // of it, and it is drawn for all of them before the fade starts, a few bands a turn of the
    // window, never during one.
    void fadesOverAScreenDrawnOnce()
    {
        ShownCurtain shown(new Plain(QColor(200, 40, 40)));
        auto &[progress, screen, curtain] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        auto *layer = curtain.findChild<QWidget *>(QStringLiteral("project-open-curtain"));
        const test::PaintCount curtainFrames({ layer });
        progress.begin(ProjectOpenIntent::open);
        QTRY_COMPARE(curtain.fade(), 1.0);
        waitForFrame(&curtain);
        const int before = screen->paints;
        progress.finish();
        HeldFade fade(curtain);
        fade.holdOnceFading();
        // Drawn in bands, each once.
        const int drawn = screen->paints - before;
        QVERIFY(drawn >= 1 && drawn <= 6);

        // Each frame of the fade is one paint of the curtain and none of the screen; counted a
        // frame at a time, a frame that goes undrawn names itself and where the fade was held.
        for (int frame = 1; frame <= 8; ++frame) {
            const int framesBefore = curtainFrames.paints;
            const int heldAt = fade.time();
            fade.moveTo(20 * frame);
            QVERIFY(curtain.fade() > 0.0 && curtain.fade() < 1.0);
            QVERIFY2(curtainFrames.paints - framesBefore == 1,
                qPrintable(QStringLiteral("frame %1 (held at %2 ms): %3 paints")
                        .arg(frame)
                        .arg(heldAt)
                        .arg(curtainFrames.paints - framesBefore)));
        }
        QCOMPARE(screen->paints - before, drawn);

        // What the author sees is the screen under the curtain's colour at the curtain's
        // strength, over the whole screen: every band of it was drawn.
        const double strength = curtain.fade();
        const QImage seen = curtain.grab().toImage();
        const QColor cover = theme::kWindowBackground;
        const auto blend = [strength](int under, int over) {
            return int(std::lround(under * (1 - strength) + over * strength));
        };
        for (const QPoint at : { QPoint(10, 10), QPoint(390, 150), QPoint(200, 295) }) {
            const QColor pixel = seen.pixelColor(at);
            QVERIFY2(
                std::abs(pixel.red() - blend(200, cover.red())) <= 2, qPrintable(pixel.name()));
            QVERIFY2(
                std::abs(pixel.green() - blend(40, cover.green())) <= 2, qPrintable(pixel.name()));
            QVERIFY2(
                std::abs(pixel.blue() - blend(40, cover.blue())) <= 2, qPrintable(pixel.name()));
        }

        // Gone, the curtain shows the screen itself.
        fade.moveTo(ProjectOpenCurtain::kFadeOutMilliseconds);
        QCOMPARE(curtain.fade(), 0.0);
        QVERIFY(layer->isHidden());
        QTRY_VERIFY(screen->paints > before + drawn);
    }

    // The screen under the lifting curtain is drawn a band at a time over several turns of the
    // window, however long each band takes, so that the book's first drawing never holds it for
    // the whole screen at once.
    void theScreenUnderItIsDrawnOverSeveralTurns()
    {
        ProjectOpenProgress progress;
        auto *screen = new SlowScreen;
        ProjectOpenCurtain curtain(&progress, screen);
        curtain.resize(400, 300);
        curtain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        progress.begin(ProjectOpenIntent::open);
        QTRY_COMPARE(curtain.fade(), 1.0);
        waitForFrame(&curtain);
        screen->paints.clear();
        progress.finish();
        QTRY_VERIFY(curtain.isFading());
        QSet<int> turns;
        for (const auto &[turn, area] : std::as_const(screen->paints)) {
            QVERIFY2(area.height() <= 50, qPrintable(QString::number(area.height())));
            turns.insert(turn);
        }
        QVERIFY2(turns.size() >= 3, qPrintable(QString::number(turns.size())));
    }

    void comesDownOverTheScreenAsShown_data()
    {
        QTest::addColumn<QString>("begun");
        QTest::newRow("by the program") << "code";
        // The card passes the release on to its parents after it began the opening: that same
        // click is no input that changed the screen under the curtain.
        QTest::newRow("by a click's release on a card") << "click";
        QTest::newRow("by a key on a card") << "key";
    }

    // Coming down, the curtain fades over the screen as the window showed it: the screen is not
    // drawn again for it, whatever began the opening.
    void comesDownOverTheScreenAsShown()
    {
        QFETCH(QString, begun);
        ShownCurtain shown(new Plain(QColor(40, 40, 200)));
        auto &[progress, screen, curtain] = shown;
        auto *card = new OpeningCard(progress, screen);
        card->setGeometry(20, 20, 100, 140);
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        card->setFocus();
        waitForFrame(&curtain);
        const test::PaintCount cardPaints({ card });
        const int before = screen->paints;
        if (begun == QLatin1String("click")) {
            QTest::mouseClick(curtain.windowHandle(), Qt::LeftButton, {},
                card->mapTo(&curtain, card->rect().center()));
        } else if (begun == QLatin1String("key")) {
            QTest::keyClick(card, Qt::Key_Return);
        } else {
            progress.begin(ProjectOpenIntent::open);
        }
        QVERIFY(progress.isRunning());
        HeldFade fade(curtain);
        fade.holdOnceFading();
        for (int frame = 1; frame <= 4; ++frame) {
            fade.moveTo(30 * frame);
            QVERIFY(curtain.fade() > 0.0 && curtain.fade() < 1.0);
        }
        QCOMPARE(screen->paints, before);
        QCOMPARE(cardPaints.paints, 0);
        const QColor pixel = curtain.grab().toImage().pixelColor(390, 290);
        const double strength = curtain.fade();
        QVERIFY2(std::abs(pixel.blue()
                     - int(std::lround(
                         200 * (1 - strength) + theme::kWindowBackground.blue() * strength)))
                <= 2,
            qPrintable(pixel.name()));
    }

    void takesNoFreshMemoryForItsPicture_data()
    {
        QTest::addColumn<bool>("lifting");
        QTest::newRow("coming down over the launcher") << false;
        QTest::newRow("lifting off the book") << true;
    }

    // The picture the curtain fades over is a window's worth of memory: on the launcher it is made
    // ahead on a worker, and kept from coming down to lifting, so that neither the click's turn
    // nor the lift's first band takes it fresh.
    void takesNoFreshMemoryForItsPicture()
    {
        QFETCH(bool, lifting);
        ShownCurtain shown(new Plain(QColor(40, 200, 40)));
        auto &[progress, screen, curtain] = shown;
        Q_UNUSED(screen);
        // Larger than any picture freed before it in this process.
        curtain.resize(2000, 1500);
        const long pages = 2000L * 1500 * 4 / 4096;
        auto *layer = static_cast<ProjectOpenCurtainLayer *>(
            curtain.findChild<QWidget *>(QStringLiteral("project-open-curtain")));
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        curtain.keepReadyToComeDown(true);
        QTRY_VERIFY(layer->hasSpare());
        if (lifting) {
            progress.begin(ProjectOpenIntent::open);
            // The book's screen takes the launcher's place under the curtain, as soon as it may.
            curtain.keepReadyToComeDown(false);
            QTRY_COMPARE(curtain.fade(), 1.0);
        }
        waitForFrame(&curtain);

        const long before = pageFaultsOfThisThread();
        if (lifting) {
            progress.finish();
            QTRY_VERIFY(curtain.isFading());
        } else {
            progress.begin(ProjectOpenIntent::open);
        }
        const long taken = pageFaultsOfThisThread() - before;
        QVERIFY2(taken < pages / 4, qPrintable(QStringLiteral("%1 of %2").arg(taken).arg(pages)));
    }

    // The memory made ahead is kept only while the launcher may need it and for the lift: the
    // book's screen does not hold a window's worth of it once the curtain is gone.
    void keepsItsMemoryOnlyWhereItIsNeeded()
    {
        ShownCurtain shown(new Plain(QColor(40, 40, 40)));
        auto &[progress, screen, curtain] = shown;
        auto *layer = static_cast<ProjectOpenCurtainLayer *>(
            curtain.findChild<QWidget *>(QStringLiteral("project-open-curtain")));
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        QVERIFY(!layer->hasSpare());
        curtain.keepReadyToComeDown(true);
        QTRY_VERIFY(layer->hasSpare());

        progress.begin(ProjectOpenIntent::open);
        QVERIFY(!layer->hasSpare());
        QTRY_COMPARE(curtain.fade(), 1.0);
        QVERIFY(layer->hasSpare());
        curtain.keepReadyToComeDown(false);
        QVERIFY(layer->hasSpare());

        progress.finish();
        QTRY_COMPARE(curtain.fade(), 0.0);
        QVERIFY(!layer->hasSpare());

        // Back on the launcher, at a new size.
        curtain.resize(500, 350);
        curtain.keepReadyToComeDown(true);
        QTRY_VERIFY(layer->hasSpare());
        QVERIFY(layer->grab().size() == QSize(500, 350));
    }

    // A key typed while the cover lifts shows at the next frame, not when the fade has ended.
    void aKeyTypedWhileItFadesShowsAtOnce()
    {
        ShownCurtain shown(new QLineEdit);
        auto &[progress, field, curtain] = shown;
        const test::PaintCount fieldPaints({ field });
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        field->setFocus();
        progress.begin(ProjectOpenIntent::open);
        QTRY_COMPARE(curtain.fade(), 1.0);
        progress.finish();
        HeldFade fade(curtain);
        fade.holdOnceFading();
        fade.moveTo(40);
        const int before = fieldPaints.paints;
        fade.moveTo(60);
        QCOMPARE(fieldPaints.paints, before);

        QTest::keyClick(field, Qt::Key_A);
        QCOMPARE(field->text(), QStringLiteral("a"));
        fade.moveTo(80);
        QVERIFY(curtain.fade() > 0.0);
        QVERIFY(fieldPaints.paints > before);
    }

    // Nor does it hold the window for the whole screen: the band the input landed in (a click's
    // point; a key's caret, here the screen's middle, having none) is drawn at the next frame, the
    // rest a few bands a turn after it, until the whole screen is new.
    void inputWhileItFadesIsDrawnABandAtATime_data()
    {
        QTest::addColumn<bool>("click");
        QTest::addColumn<QPoint>("landing");
        QTest::newRow("a click") << true << QPoint(200, 280);
        QTest::newRow("a key") << false << QPoint(200, 140);
    }

    void inputWhileItFadesIsDrawnABandAtATime()
    {
        QFETCH(bool, click);
        QFETCH(QPoint, landing);
        ProjectOpenProgress progress;
        auto *screen = new SlowScreen;
        screen->setFocusPolicy(Qt::StrongFocus);
        ProjectOpenCurtain curtain(&progress, screen);
        curtain.resize(400, 300);
        curtain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&curtain));
        screen->setFocus();
        progress.begin(ProjectOpenIntent::open);
        QTRY_COMPARE(curtain.fade(), 1.0);
        progress.finish();
        HeldFade fade(curtain);
        fade.holdOnceFading();
        fade.moveTo(40);
        screen->paints.clear();

        if (click)
            QTest::mouseClick(screen, Qt::LeftButton, {}, landing);
        else
            QTest::keyClick(screen, Qt::Key_A);
        fade.moveTo(60);
        QCOMPARE(screen->paints.size(), 1);
        const auto [firstTurn, first] = screen->paints.constFirst();
        QVERIFY2(first.height() <= 50 && first.contains(landing),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(first.x())
                           .arg(first.y())
                           .arg(first.width())
                           .arg(first.height())));

        QRegion drawn;
        QTRY_VERIFY((drawn = [&] {
            QRegion all;
            for (const auto &[turn, area] : std::as_const(screen->paints))
                all += area;
            return all;
        }()) == QRegion(screen->rect()));
        QSet<int> turns;
        for (const auto &[turn, area] : std::as_const(screen->paints)) {
            QVERIFY2(area.height() <= 50, qPrintable(QString::number(area.height())));
            turns.insert(turn);
        }
        QVERIFY2(turns.size() >= 3, qPrintable(QString::number(turns.size())));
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
