// The project settings sheet: what "Сохранить" gives back, the page measures in their units, and
// the cover change.
#include "features/project/presentation/project_settings_sheet.h"
#include "support/image_bytes.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

// A real encoded picture, since the sheet has to decode it before it accepts a cover change.
QByteArray pngPicture()
{
    return test::pngBytes(40, 60, Qt::darkCyan);
}

// Opens the sheet over a window of its own and keeps the future that showProjectSettings returns.
// The future stays unfinished while the sheet is open; saving finishes it with the settings,
// cancelling with nullopt. Fields and buttons are looked up by object name, as children of the
// window.
struct Fixture
{
    QWidget window;
    QFuture<std::optional<ProjectSettings>> result;
    // What the picture picker will return. Tests set it before calling pickCover().
    QByteArray picked;

    explicit Fixture(QString title = QStringLiteral("Книга"), PageSetup setup = PageSetup(),
                     QSize size = QSize(1000, 900))
    {
        window.resize(size);
        window.show();
        ProjectSettingsInputs inputs{std::move(title), QStringLiteral("Анна"), setup,
                                     DocumentAppearance(), std::nullopt};
        // Captures `this` rather than a copy of the bytes, so a picture assigned after
        // construction is still the one returned. For the same reason a Fixture must not be copied
        // or moved.
        result = showProjectSettings(&window, inputs, [this] {
            return QtFuture::makeReadyFuture(std::optional<QByteArray>(picked));
        });
    }

    ProjectSettingsSheet *sheet() const { return window.findChild<ProjectSettingsSheet *>(); }
    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return window.findChild<T *>(key);
    }
    // Enters a text the way a finished edit would. setText() does not emit editingFinished, so the
    // signal is sent by hand to make the sheet take the value.
    void type(const QString &key, const QString &text)
    {
        auto *edit = find<QLineEdit>(key);
        edit->setFocus();
        edit->setText(text);
        emit edit->editingFinished();
        edit->clearFocus();
    }
    // Goes through the button and not the sheet, so a disabled button would do nothing, as for the
    // author.
    void save() { find<QPushButton>(QStringLiteral("save-settings-button"))->click(); }
};

} // namespace

class TestProjectSettingsSheet : public QObject
{
    Q_OBJECT

private slots:
    void savesTrimmedTextsAndRefusesAnEmptyTitle()
    {
        Fixture fx(QStringLiteral("   "));
        fx.save();
        // Gives queued events time to run, so that the check below also catches a sheet that
        // closes a little later.
        QTest::qWait(20);
        QVERIFY(!fx.result.isFinished());

        fx.find<QLineEdit>(QStringLiteral("settings-title-field"))
            ->setText(QStringLiteral("  Северный ветер  "));
        // An author of blanks is accepted and saved as empty, unlike a blank title, which holds
        // the save back.
        fx.find<QLineEdit>(QStringLiteral("settings-author-field"))->setText(QStringLiteral(" "));
        fx.save();
        QTRY_VERIFY(fx.result.isFinished());
        const std::optional<ProjectSettings> saved = fx.result.result();
        QVERIFY(saved);
        QCOMPARE(saved->title, QStringLiteral("Северный ветер"));
        QCOMPARE(saved->author, QString());
        QCOMPARE(saved->coverChange.kind(), ProjectCoverChangeKind::unchanged);
    }

    // Finds the limit from both sides. Margins of 25 and 25 take 50 mm: a width of 60 leaves 10 mm
    // for text and is refused, while 60.1 leaves 10.1 mm and is saved.
    void aPageWithoutRoomForTextCannotBeSaved()
    {
        Fixture fx;
        // The page tab has to be the current one, because isVisible() is false for a widget inside
        // a hidden parent.
        fx.sheet()->selectTab(ProjectSettingsTab::page);
        fx.type(QStringLiteral("measure-Слева"), QStringLiteral("25"));
        fx.type(QStringLiteral("measure-Справа"), QStringLiteral("25"));
        fx.type(QStringLiteral("measure-Ширина"), QStringLiteral("60"));
        QVERIFY(fx.find(QStringLiteral("settings-page-warning"))->isVisible());
        fx.save();
        QTest::qWait(20);
        QVERIFY(!fx.result.isFinished());

        fx.type(QStringLiteral("measure-Ширина"), QStringLiteral("60.1"));
        QVERIFY(!fx.find(QStringLiteral("settings-page-warning"))->isVisible());
        fx.save();
        QTRY_VERIFY(fx.result.isFinished());
        QCOMPARE(fx.result.result()->pageSetup.widthMm(), 60.1);
    }

    void measuresFollowTheUnitAndRefuseBadEntries()
    {
        Fixture fx;
        fx.sheet()->selectTab(ProjectSettingsTab::page);
        auto *units = fx.find<QComboBox>(QStringLiteral("settings-units-picker"));
        // A change of index made in code does not emit activated, so the signal is sent
        // separately. The enum value serves as the index in the list.
        units->setCurrentIndex(int(PageUnits::inches));
        emit units->activated(int(PageUnits::inches));
        // A width of 210 mm is 210 / 25.4 = 8.268 inches, shown with two decimals.
        QCOMPARE(fx.find<QLineEdit>(QStringLiteral("measure-Ширина"))->text(),
                 QStringLiteral("8.27"));
        // Kept in inches, the unit now shown, since each refused entry has to bring back exactly
        // this text.
        const QString margin = fx.find<QLineEdit>(QStringLiteral("measure-Сверху"))->text();

        // A comma works as the decimal mark too: 8.5 inches times 25.4 is 215.9 mm. The tolerance
        // allows for floating-point rounding.
        fx.type(QStringLiteral("measure-Ширина"), QStringLiteral("8,5"));
        QVERIFY(qAbs(fx.sheet()->pageSetup().widthMm() - 215.9) < 1e-9);
        // "nan" and "inf" are here because Qt parses them as numbers, so a check that merely asks
        // whether the text is a number would let them in.
        for (const QString &bad : {QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("-2"),
                                  QStringLiteral("nan"), QStringLiteral("inf")}) {
            const PageSetup before = fx.sheet()->pageSetup();
            fx.type(QStringLiteral("measure-Сверху"), bad);
            QCOMPARE(fx.find<QLineEdit>(QStringLiteral("measure-Сверху"))->text(), margin);
            QCOMPARE(fx.sheet()->pageSetup(), before);
        }
    }

    void aFormatKeepsMarginsAndUnitAndCustomChangesNothing()
    {
        Fixture fx(QStringLiteral("Книга"), PageSetup().withUnits(PageUnits::centimeters));
        const PageSetup before = fx.sheet()->pageSetup();
        auto *format = fx.find<QComboBox>(QStringLiteral("settings-format-picker"));
        // Custom stands for no particular size, so choosing it leaves the whole page setup equal
        // to what it was.
        emit format->activated(int(PageFormat::custom));
        QCOMPARE(fx.sheet()->pageSetup(), before);
        emit format->activated(int(PageFormat::letter));
        const PageSetup letter = fx.sheet()->pageSetup();
        // The named format changes, but the centimetres and the margins chosen earlier stay.
        QCOMPARE(letter.format(), PageFormat::letter);
        QCOMPARE(letter.units(), PageUnits::centimeters);
        QCOMPARE(letter.marginLeftMm(), before.marginLeftMm());
        QCOMPARE(letter.marginTopMm(), before.marginTopMm());
    }

    void coverIsReplacedOrRemovedOnlyOnSave()
    {
        Fixture fx;
        fx.picked = pngPicture();
        fx.sheet()->pickCover();
        // Waits, because the picked picture may reach the sheet only after events have run.
        QTRY_COMPARE(fx.sheet()->coverChange().kind(), ProjectCoverChangeKind::replace);
        QCOMPARE(fx.find<QPushButton>(QStringLiteral("project-cover-pick"))->text(),
                 QStringLiteral("Заменить"));
        // Removing after picking gives `remove`, not a return to `unchanged`: the last action
        // decides what is saved.
        fx.find<QPushButton>(QStringLiteral("project-cover-remove"))->click();
        fx.save();
        QTRY_VERIFY(fx.result.isFinished());
        QCOMPARE(fx.result.result()->coverChange.kind(), ProjectCoverChangeKind::remove);

        Fixture cancelled;
        cancelled.picked = pngPicture();
        cancelled.sheet()->pickCover();
        QTRY_COMPARE(cancelled.sheet()->coverChange().kind(), ProjectCoverChangeKind::replace);
        // The cancel button is found by its text among all the buttons of the window.
        for (auto *button : cancelled.window.findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Отмена"))
                button->click();
        }
        QTRY_VERIFY(cancelled.result.isFinished());
        // Cancelling yields no settings at all, so the picked cover goes nowhere.
        QVERIFY(!cancelled.result.result());
    }

    // The picker itself succeeds here; it is the decoding that fails. The sheet shows the reason
    // and keeps the cover change at `unchanged`.
    void aPictureThatCannotBeReadShowsWhy()
    {
        Fixture fx;
        fx.picked = QByteArray("not a picture");
        fx.sheet()->pickCover();
        auto *error = fx.find<QLabel>(QStringLiteral("project-cover-error"));
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(),
                 QStringLiteral("Не удалось прочитать изображение. Подойдут PNG, JPEG, WebP или "
                                "GIF."));
        QCOMPARE(fx.sheet()->coverChange().kind(), ProjectCoverChangeKind::unchanged);
    }

    // Covers plain text fields and a measure field, since Return has a second effect in the
    // latter: it commits the value.
    void returnInAFieldNeverClosesTheSheet_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << int(ProjectSettingsTab::general)
                               << QStringLiteral("settings-title-field");
        QTest::newRow("author") << int(ProjectSettingsTab::general)
                                << QStringLiteral("settings-author-field");
        QTest::newRow("measure") << int(ProjectSettingsTab::page)
                                 << QStringLiteral("measure-Ширина");
    }

    void returnInAFieldNeverClosesTheSheet()
    {
        QFETCH(int, tab);
        QFETCH(QString, field);
        Fixture fx;
        fx.sheet()->selectTab(ProjectSettingsTab(tab));
        auto *edit = fx.find<QLineEdit>(field);
        edit->setFocus();
        // The same text suits every row: it can be a title, an author or a width in millimetres.
        edit->setText(QStringLiteral("150"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Closing could happen on a later event, so some time passes before the sheet is checked.
        QTest::qWait(20);
        QVERIFY(!fx.result.isFinished());
        QVERIFY(fx.sheet()->isVisible());
        // In a measure field, Return is the commit of that field alone.
        if (ProjectSettingsTab(tab) == ProjectSettingsTab::page)
            QCOMPARE(fx.sheet()->pageSetup().widthMm(), 150.0);
    }

    void generalTabDrawsTheCoverSection()
    {
        Fixture fx;
        QVERIFY(fx.find(QStringLiteral("settings-cover-divider"))->isVisible());
        // No picture: the box shows a glyph, not words.
        auto *box = fx.find<QLabel>(QStringLiteral("project-cover-preview"));
        QVERIFY(box->text().isEmpty());
        QVERIFY(!box->pixmap().isNull());
        // Measured in device-independent pixels, so the expected size is the same on screens with
        // a higher pixel ratio.
        QCOMPARE(box->pixmap().deviceIndependentSize().toSize(), QSize(24, 24));
    }

    void toneOptionsCarrySwatchesAndOthersDoNot_data()
    {
        QTest::addColumn<QString>("strip");
        QTest::addColumn<bool>("swatches");
        QTest::newRow("workspace tone") << "settings-workspace-tone" << true;
        QTest::newRow("page tone") << "settings-page-tone" << true;
        QTest::newRow("page width") << "settings-page-width" << false;
    }

    void toneOptionsCarrySwatchesAndOthersDoNot()
    {
        QFETCH(QString, strip);
        QFETCH(bool, swatches);
        Fixture fx;
        const auto buttons = fx.find(strip)->findChildren<QPushButton *>();
        // Without this check, the loop below would pass when no buttons are found.
        QVERIFY(!buttons.isEmpty());
        for (auto *button : buttons)
            QCOMPARE(!button->icon().isNull(), swatches);
    }

    // Walks through the tabs in a low window. For each one the save button has to lie wholly
    // inside the sheet's surface, and the surface has to leave part of the window free.
    void eachTabIsAsTallAsItsContentAndSaveStaysInReach()
    {
        // The content of a 900 x 640 window below the menu bar and the title bar.
        Fixture fx(QStringLiteral("Книга"), PageSetup(), QSize(900, 575));
        auto *save = fx.find<QPushButton>(QStringLiteral("save-settings-button"));
        QWidget *surface = fx.find(QStringLiteral("morvane-sheet-surface"));
        QMap<ProjectSettingsTab, int> heights;
        for (auto tab : {ProjectSettingsTab::general, ProjectSettingsTab::typography,
                         ProjectSettingsTab::page, ProjectSettingsTab::appearance}) {
            fx.sheet()->selectTab(tab);
            // Lets the layout settle after the change of tab, before any sizes are read.
            QTest::qWait(30);
            heights[tab] = fx.sheet()->sizeHint().height();
            // Places the button in the surface's coordinates; its own rectangle starts at zero and
            // could not be compared directly.
            const QRect button(save->mapTo(surface, QPoint()), save->size());
            QVERIFY2(surface->rect().contains(button), qPrintable(QString::number(int(tab))));
            // At a window height of 575 the surface may take up to 551 pixels.
            QVERIFY(surface->height() <= 575 - 24);
        }
        // Differing heights show that the sheet follows the current tab instead of keeping the
        // height of the largest one.
        QVERIFY(heights[ProjectSettingsTab::page] < heights[ProjectSettingsTab::typography]);
        QVERIFY(heights[ProjectSettingsTab::general] < heights[ProjectSettingsTab::typography]);
    }

    void theDefaultPresetIsAlreadySelected()
    {
        Fixture fx;
        fx.sheet()->selectTab(ProjectSettingsTab::typography);
        const DocumentAppearance before = fx.sheet()->appearance();
        auto *strip = fx.find(QStringLiteral("settings-typography-preset"));
        QPushButton *comfort = nullptr;
        for (auto *button : strip->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Комфорт"))
                comfort = button;
        }
        // The null test comes first, so a missing button fails the test instead of being
        // dereferenced.
        QVERIFY(comfort && comfort->isChecked());
        // Clicking the preset already in force must neither alter the appearance nor uncheck the
        // button.
        comfort->click();
        QCOMPARE(fx.sheet()->appearance(), before);
        QVERIFY(comfort->isChecked());
    }
};

MORVANE_TEST(TestProjectSettingsSheet)
#include "tst_project_settings_sheet.moc"
