// The button looks: each state shows its own fill, text and border colours, and a disabled button
// keeps its disabled colours under the pointer.
#include "support/test_registry.h"

#include "core/ui/morvane_theme.h"

#include <QImage>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

// Carried through the data table as int, so buttonStates casts it back before use.
enum class State { normal, hovered, pressed, disabled, disabledHovered };

// True as soon as one pixel lies within 2 of the colour on each of red, green and blue; alpha is
// ignored. Text needs this looser search because smoothed glyph edges blend with the fill, and
// only the core of a stroke comes near the full colour. An empty image gives false.
bool containsColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) <= 2 && qAbs(pixel.green() - colour.green()) <= 2
                && qAbs(pixel.blue() - colour.blue()) <= 2)
                return true;
        }
    }
    return false;
}

} // namespace

class TestMorvaneTheme : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs buttonStates once per row added here, pairing the two by the _data suffix. The
    // order of values in a row must follow the order of the columns.
    void buttonStates_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("border"); // invalid: no border to check

        const int filled = int(theme::ButtonLook::filled);
        const int outlined = int(theme::ButtonLook::outlined);
        const int primary = int(theme::ButtonLook::sheetPrimary);
        const int destructive = int(theme::ButtonLook::sheetDestructive);
        const int secondary = int(theme::ButtonLook::sheetSecondary);
        const QColor white(Qt::white);
        // A default QColor is invalid, which makes buttonStates skip the border check for that
        // row.
        const QColor none;
        QTest::newRow("filled") << filled << int(State::normal) << theme::kAccent << white << none;
        QTest::newRow("filled hovered")
            << filled << int(State::hovered) << theme::kAccentHovered << white << none;
        QTest::newRow("filled pressed")
            << filled << int(State::pressed) << theme::kAccentPressed << white << none;
        QTest::newRow("filled disabled")
            << filled << int(State::disabled) << theme::kBorder << theme::kHint << none;
        QTest::newRow("filled disabled under the pointer")
            << filled << int(State::disabledHovered) << theme::kBorder << theme::kHint << none;
        QTest::newRow("outlined") << outlined << int(State::normal) << theme::kPaper
                                  << theme::kLinkText << theme::kBorder;
        QTest::newRow("outlined hovered") << outlined << int(State::hovered) << theme::kPaper
                                          << theme::kAccentHovered << theme::kAccent;
        // Differs from the hovered row in the text colour alone; fill and border are the same in
        // both.
        QTest::newRow("outlined pressed") << outlined << int(State::pressed) << theme::kPaper
                                          << theme::kAccentPressed << theme::kAccent;
        QTest::newRow("sheet primary")
            << primary << int(State::normal) << theme::kAccent << white << none;
        // Uses disabledHovered, so this row also puts the pointer over the button.
        QTest::newRow("sheet primary disabled")
            << primary << int(State::disabledHovered) << theme::kBorder << theme::kHint << none;
        QTest::newRow("sheet destructive")
            << destructive << int(State::normal) << theme::kDanger << white << none;
        QTest::newRow("sheet destructive disabled")
            << destructive << int(State::disabled) << theme::kBorder << theme::kHint << none;
        QTest::newRow("sheet secondary")
            << secondary << int(State::normal) << theme::kPaper << theme::kInk << theme::kBorder;
    }

    void buttonStates()
    {
        QFETCH(int, look);
        QFETCH(int, state);
        QFETCH(QColor, fill);
        QFETCH(QColor, text);
        QFETCH(QColor, border);

        // The button sits on paper, so a transparent fill reads as paper.
        QWidget background;
        background.setAutoFillBackground(true);
        QPalette palette = background.palette();
        palette.setColor(QPalette::Window, theme::kPaper);
        background.setPalette(palette);
        auto *button = new QPushButton(QStringLiteral("Сохранить"), &background);
        theme::applyButtonLook(*button, theme::ButtonLook(look));
        // The fixed size makes the points below predictable: the button covers x 0 to 139 and y 0
        // to 31 of the background, with (70, 16) at its middle.
        button->resize(140, 32);
        background.resize(200, 60);
        const auto s = State(state);
        if (s == State::disabled || s == State::disabledHovered)
            button->setEnabled(false);
        background.show();
        QVERIFY(QTest::qWaitForWindowExposed(&background));
        // Parks the pointer at (190, 50), outside the button, so that a position left by an
        // earlier row cannot give a normal, pressed or disabled row the hovered look.
        QTest::mouseMove(&background, QPoint(190, 50));
        if (s == State::hovered || s == State::disabledHovered)
            QTest::mouseMove(button, QPoint(70, 16));
        // Sets the pressed look directly, with no mouse event, so the pointer stays parked and
        // nothing is clicked.
        if (s == State::pressed)
            button->setDown(true);

        // Grabs the parent cropped to the button, not the button alone, so the paper behind a
        // transparent fill is in the picture.
        const QImage image = background.grab(button->geometry()).toImage();
        // Samples the middle column, four pixels down: inside the top edge yet near enough to it
        // to read the fill and not the caption. name() gives #rrggbb, so the comparison leaves
        // alpha out.
        QCOMPARE(image.pixelColor(image.width() / 2, 4).name(), fill.name());
        QVERIFY2(containsColour(image, text), qPrintable(text.name()));
        // Row 0 is the top edge itself; its middle is far from the corners.
        if (border.isValid())
            QCOMPARE(image.pixelColor(image.width() / 2, 0).name(), border.name());
    }

    void buttonMinimumSizes_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("primary") << int(theme::ButtonLook::sheetPrimary) << QSize(120, 32);
        QTest::newRow("secondary") << int(theme::ButtonLook::sheetSecondary) << QSize(96, 32);
    }

    void buttonMinimumSizes()
    {
        QFETCH(int, look);
        QFETCH(QSize, minimum);
        // The two-letter caption is kept short so that the width has to come from the look, not
        // from the text.
        QPushButton button(QStringLiteral("Да"));
        theme::applyButtonLook(button, theme::ButtonLook(look));
        // The button is never shown, so it must be polished by hand before its size hint can
        // reflect the style.
        button.ensurePolished();
        QVERIFY(button.sizeHint().width() >= minimum.width());
        QVERIFY(button.sizeHint().height() >= minimum.height());
    }

    void interfaceFontKeepsFractionalPixels()
    {
        // Half a pixel has to survive: 12.5 px at 96 dpi is 12.5 * 72 / 96 = 9.375 pt, and the
        // last check converts back. QFont's pixel size is an int and could not hold it.
        const QFont font = theme::interfaceFont(12.5, QFont::DemiBold);
        QCOMPARE(font.family(), QStringLiteral("Inter"));
        QCOMPARE(font.weight(), QFont::DemiBold);
        // QFont repeats the family it was asked for; QFontInfo tells which one was matched, so
        // this fails if a fallback stands in for Inter.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Inter"));
        QCOMPARE(font.pointSizeF() * 96.0 / 72.0, 12.5);
    }
};

MORVANE_TEST(TestMorvaneTheme)
#include "tst_morvane_theme.moc"
