// The about sheet: what it says, and how its update check shows and runs once at a time.
#include "app/about_morvane_sheet.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

// A check the test answers by hand.
struct ManualCheck
{
    // How many times the sheet started a check, counted when the callback runs and not when it is
    // answered, so a test can see that a second press started nothing.
    int calls = 0;
    // Null until the first check runs and replaced by each later one, so answer() speaks to the
    // latest check only.
    std::shared_ptr<QPromise<AppUpdateStatus>> pending;

    // The returned callback holds a pointer to this object, so a ManualCheck must outlive the
    // sheet it serves; the tests declare it first for that reason.
    UpdateStatusCheck callback()
    {
        return [this] {
            ++calls;
            pending = std::make_shared<QPromise<AppUpdateStatus>>();
            // Marks the future as running before the sheet receives it, so it reads as started and
            // not finished until answer() is called.
            pending->start();
            return pending->future();
        };
    }
    // Needs a check to have run first, since pending is null before that. The result goes in
    // before finish(), because a promise takes no results once it is finished.
    void answer(AppUpdateStatus status)
    {
        pending->addResult(status);
        pending->finish();
    }
};

// The sheet open over a window, as the menu opens it.
struct ShownSheet
{
    QWidget window;

    explicit ShownSheet(ManualCheck &check)
    {
        window.resize(900, 700);
        window.show();
        // The sheet is not returned; tests look it up among the children of the window, which is
        // shown and sized first so that visibility and layout are real.
        showAboutMorvaneSheet(&window, check.callback());
    }
};

} // namespace

class TestAboutMorvaneSheet : public QObject
{
    Q_OBJECT

private slots:
    void showsTheVersionBuildAndHighlights()
    {
        ManualCheck check;
        AboutMorvaneSheet sheet(check.callback());
        auto *version = sheet.findChild<QLabel *>(QStringLiteral("about-version"));
        QVERIFY(version->text().contains(QStringLiteral("0.1.9")));
        QVERIFY(version->text().contains(QStringLiteral("сборка 10")));
        QCOMPARE(version->accessibleName(), QStringLiteral("Версия 0.1.9, сборка 10"));
        // The search goes through all descendants, so a label added anywhere inside the highlights
        // changes this count.
        QCOMPARE(sheet.findChild<QWidget *>(QStringLiteral("about-release-highlights"))
                     ->findChildren<QLabel *>()
                     .size(),
                 3);
        QCOMPARE(sheet.findChild<QWidget *>(QStringLiteral("about-developer-link"))
                     ->accessibleName(),
                 QStringLiteral("Разработчик Vesk, vesk.studio"));
        // This sheet is never shown, so isVisible() would be false for every label in it;
        // isHidden() tells that this one is itself hidden.
        QVERIFY(sheet.findChild<QLabel *>(QStringLiteral("about-update-status"))->isHidden());
    }

    void checkShowsItsProgressAndOutcome_data()
    {
        QTest::addColumn<AppUpdateStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("up to date") << AppUpdateStatus::upToDate
                                    << "Установлена последняя версия.";
        QTest::newRow("available") << AppUpdateStatus::updateAvailable
                                   << "Доступна новая версия.";
        QTest::newRow("unavailable") << AppUpdateStatus::unavailable
                                     << "Не удалось проверить обновления.";
    }

    void checkShowsItsProgressAndOutcome()
    {
        QFETCH(AppUpdateStatus, status);
        QFETCH(QString, text);
        ManualCheck check;
        AboutMorvaneSheet sheet(check.callback());
        auto *button = sheet.findChild<QPushButton *>(QStringLiteral("about-check-updates"));
        auto *label = sheet.findChild<QLabel *>(QStringLiteral("about-update-status"));
        QCOMPARE(button->text(), QStringLiteral("Проверить обновления"));
        button->click();
        // Called directly because a click on a disabled button does nothing: this way the sheet's
        // own guard is tested, not the button's state.
        sheet.check(); // a second press while checking runs nothing
        QCOMPARE(check.calls, 1);
        QCOMPARE(button->text(), QStringLiteral("Проверка"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(label->text(), QStringLiteral("Ищем новую версию"));

        check.answer(status);
        // Waits with the event loop turning, since the answer may reach the sheet only after
        // answer() has returned.
        QTRY_VERIFY(!sheet.isChecking());
        QCOMPARE(sheet.status(), std::optional(status));
        QCOMPARE(label->text(), text);
        QVERIFY(button->isEnabled());
    }

    void statusCarriesItsIconAndTheButtonsKeepTheirSizes()
    {
        ManualCheck check;
        ShownSheet shown(check);
        auto *sheet = shown.window.findChild<AboutMorvaneSheet *>();
        QVERIFY(sheet);
        auto *close = sheet->findChild<QPushButton *>(QStringLiteral("about-close"));
        auto *button = sheet->findChild<QPushButton *>(QStringLiteral("about-check-updates"));
        auto *icon = sheet->findChild<QLabel *>(QStringLiteral("about-update-status-icon"));
        QTRY_VERIFY(close->isVisible());
        // Before a check the row is empty at the left; the buttons are not stretched across it.
        QCOMPARE(close->width(), close->sizeHint().width());
        // The same button changes its text during a check, so its width is compared here, before
        // the click.
        QCOMPARE(button->width(), button->sizeHint().width());
        QVERIFY(!icon->isVisible());

        button->click();
        QVERIFY(icon->isVisible());
        QCOMPARE(icon->size(), QSize(15, 15));
        QVERIFY(!icon->pixmap().isNull());
        check.answer(AppUpdateStatus::upToDate);
        QTRY_VERIFY(!sheet->isChecking());
        QVERIFY(icon->isVisible());
    }

    void headerShowsThePaleMarkAtItsTopRight()
    {
        ManualCheck check;
        ShownSheet shown(check);
        auto *header = shown.window.findChild<QWidget *>(QStringLiteral("about-header"));
        QVERIFY(header);
        // Once it has appeared, some of the top-right corner is tinted with the accent.
        const QColor paper(0xF8, 0xF1, 0xE4);
        // Samples every third pixel of the top 90 rows and the rightmost 240 columns, at most 30 x
        // 80 = 2400 points. The header must be at least 240 pixels wide, or x would start below
        // zero.
        const auto tinted = [&] {
            const QImage image = header->grab().toImage();
            int count = 0;
            for (int y = 0; y < qMin(90, image.height()); y += 3) {
                for (int x = image.width() - 240; x < image.width(); x += 3) {
                    const QColor c = image.pixelColor(x, y);
                    // Paper has red 248 and blue 228, so it can never pass. A pixel counts only
                    // when blue leads red by 3 or more: red 240 with blue 243 counts, with blue
                    // 242 it does not.
                    if (c != paper && c.blue() > c.red() + 2)
                        ++count;
                }
            }
            return count;
        };
        QTRY_VERIFY2(tinted() > 20, qPrintable(QString::number(tinted())));
        // Grabbed afresh once the tint is there, so the left corner is checked while the mark is
        // showing and not before it appeared.
        const QImage image = header->grab().toImage();
        // The left part is plain paper: the mark stays at the corner.
        QCOMPARE(image.pixelColor(4, 4), paper);
    }

    void anAnswerAfterTheSheetClosedIsDropped()
    {
        ManualCheck check;
        // On the heap, so that it can be deleted while its check is still unanswered; the promise
        // stays alive in the ManualCheck.
        auto *sheet = new AboutMorvaneSheet(check.callback());
        sheet->check();
        delete sheet;
        check.answer(AppUpdateStatus::upToDate);
        QTest::qWait(10); // nothing may touch the deleted sheet
    }
};

MORVANE_TEST(TestAboutMorvaneSheet)
#include "tst_about_morvane_sheet.moc"
