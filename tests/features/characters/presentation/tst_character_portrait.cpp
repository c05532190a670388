// Framing a portrait: the picture always covers the round frame, zoom keeps the point under the
// pointer, the saved square is the one framed; the sheet shows every failure in Russian and
// stays ready for another try.
#include "character_screens_fixture.h"
#include "features/characters/presentation/character_portrait_frame.h"
#include "features/characters/presentation/character_portrait_sheet.h"
#include "support/image_bytes.h"
#include "support/test_registry.h"

#include <QLabel>

using namespace morvane;
using namespace morvane::test;

namespace {

// The returned picker hands out the queued answers one per call, each as a future that has already
// finished. It keeps a bare pointer to the caller's list, so the list must outlive the sheet, and
// it needs an entry left: takeFirst() must not run on an empty list.
CharacterImagePicker answering(QList<std::optional<QByteArray>> *answers)
{
    return [answers] { return QtFuture::makeReadyFuture(answers->takeFirst()); };
}

// A missing label and a hidden one both give an empty string, so a test can wait for an error to
// appear or check that it has gone without caring which way the sheet clears it.
QString errorText(QWidget *root)
{
    auto *label = find<QLabel>(root, "character-portrait-error");
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

bool hasCyrillic(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
        [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

} // namespace

class TestCharacterPortrait : public QObject
{
    Q_OBJECT

private slots:
    void aWidePictureOpensCentredAndSavesItsMiddleSquare()
    {
        // At scale 1 the 300-high picture just fills a frame 300 on a side. Centring the width
        // gives (300 - 600) / 2 = -150, and the crop is held as fractions of the picture: left 150
        // / 600 = 0.25, width 300 / 600 = 0.5.
        PortraitFrame frame(QSize(600, 300));
        QCOMPARE(frame.scale(), 1.0);
        QCOMPARE(frame.offset(), QPointF(-150, 0));
        const CharacterCropRegion crop = frame.crop();
        QCOMPARE(crop.left, 0.25);
        QCOMPARE(crop.top, 0.0);
        QCOMPARE(crop.width, 0.5);
        QCOMPARE(crop.height, 1.0);
    }

    void thePictureAlwaysCoversTheFrame()
    {
        PortraitFrame frame(QSize(600, 300));
        // The offset is the picture's top left corner in the frame, so it can't go above 0 without
        // baring the left or top edge. The other way it stops at 300 - 600 = -300 across, while
        // the height has no slack at this scale.
        frame.pan(QPointF(1000, 1000));
        QCOMPARE(frame.offset(), QPointF(0, 0));
        frame.pan(QPointF(-5000, -5000));
        QCOMPARE(frame.offset(), QPointF(-300, 0));
        // A hundred steps of 1.08 would multiply the scale by about 2200, so the result shows the
        // upper limit of 8. The hundred steps of 0.92 likewise go far past 1, where the picture
        // would stop covering the frame.
        for (int i = 0; i < 100; ++i)
            frame.zoom(1.08, QPointF(0, 0));
        QCOMPARE(frame.scale(), 8.0);
        for (int i = 0; i < 100; ++i)
            frame.zoom(0.92, QPointF(300, 300));
        QCOMPARE(frame.scale(), 1.0);
        QVERIFY(frame.offset().x() <= 0 && frame.offset().x() >= -300);
        QCOMPARE(frame.offset().y(), 0.0);
    }

    void zoomKeepsThePointUnderThePointer()
    {
        PortraitFrame frame(QSize(400, 400));
        const QPointF pointer(120, 210);
        // Subtracting the offset and dividing by the scale turns a frame point into a picture
        // point. The pointer is off centre on purpose: zooming about the middle of the frame would
        // move this value. The small tolerance below allows for rounding.
        const QPointF before = (pointer - frame.offset()) / frame.scale();
        frame.zoom(1.08, pointer);
        frame.zoom(1.08, pointer);
        const QPointF after = (pointer - frame.offset()) / frame.scale();
        QVERIFY(qAbs(before.x() - after.x()) < 1e-9 && qAbs(before.y() - after.y()) < 1e-9);
    }

    void failuresAreShownAndTheSheetStaysReady()
    {
        CastScreens book({ "Анна" }, false);
        const BookCharacter anna = book.add("Анна");
        // One answer per press of the pick button: first bytes that arrive but are no picture,
        // then a real one. The second press has to clear the first error as well as open the
        // framer.
        QList<std::optional<QByteArray>> answers { QByteArray("not a picture"),
            pngBytes(600, 300, Qt::darkCyan) };
        QFuture<void> closed
            = showCharacterPortraitSheet(&book.window, book.service.get(), anna, answering(&answers));
        QVERIFY(press(&book.window, "character-portrait-pick"));
        QTRY_VERIFY(!errorText(&book.window).isEmpty());
        QVERIFY(hasCyrillic(errorText(&book.window)));
        QTRY_VERIFY(pressable(&book.window, "character-portrait-pick"));
        QVERIFY(press(&book.window, "character-portrait-pick"));
        QTRY_VERIFY(find(&book.window, "character-portrait-framer"));
        QVERIFY(errorText(&book.window).isEmpty());

        // Without a place for pictures the save cannot end well: it says so and stays framing.
        QVERIFY(press(&book.window, "character-portrait-save"));
        QTRY_COMPARE(errorText(&book.window), QStringLiteral("Не удалось сохранить портрет."));
        QTRY_VERIFY(find<QAbstractButton>(&book.window, "character-portrait-save")->isEnabled());
        QVERIFY(find(&book.window, "character-portrait-framer"));
        // An unfinished future means the sheet is still open, and the stored character must have
        // no portrait, so a failed save leaves nothing half done.
        QVERIFY(!closed.isFinished());
        QVERIFY(!book.get(anna.id()).portrait());
    }

    void aSavedPortraitCanBeReplacedAndRemoved()
    {
        CastScreens book({ "Анна" }, true);
        const BookCharacter anna = book.add("Анна");
        QList<std::optional<QByteArray>> answers { std::nullopt, pngBytes(300, 600, Qt::red) };
        QFuture<void> closed
            = showCharacterPortraitSheet(&book.window, book.service.get(), anna, answering(&answers));
        // A cancelled file dialog leaves the sheet as it was.
        QVERIFY(press(&book.window, "character-portrait-pick"));
        QVERIFY(!find(&book.window, "character-portrait-framer"));
        QTRY_VERIFY(pressable(&book.window, "character-portrait-pick"));
        QVERIFY(press(&book.window, "character-portrait-pick"));
        QTRY_VERIFY(pressable(&book.window, "character-portrait-save"));
        QVERIFY(press(&book.window, "character-portrait-save"));
        QVERIFY(settle(closed));
        const auto portrait = book.get(anna.id()).portrait();
        QVERIFY(portrait);
        QVERIFY(book.service->imageBytes(portrait->thumbnailPath()));

        // The character is read again because `anna` was copied before the portrait was saved.
        // Both answers are used up by now, so this second sheet must not press the pick button;
        // its changed label is enough to show that the portrait was noticed.
        closed = showCharacterPortraitSheet(
            &book.window, book.service.get(), book.get(anna.id()), answering(&answers));
        QTRY_COMPARE(find<QAbstractButton>(&book.window, "character-portrait-pick")->text(),
            QStringLiteral("Заменить"));
        QVERIFY(press(&book.window, "character-portrait-remove"));
        QVERIFY(settle(closed));
        QVERIFY(!book.get(anna.id()).portrait());
    }
};

MORVANE_TEST(TestCharacterPortrait)
#include "tst_character_portrait.moc"
