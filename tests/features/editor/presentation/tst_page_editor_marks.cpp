#include "features/editor/application/morvane_editor_controller.h"
#include "page_editor_fixtures.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class TestPageEditorMarks : public QObject
{
    Q_OBJECT

private slots:
    void barsDotsAndTheirTaps()
    {
        MorvaneEditorController controller(proseChapter(4));
        VirtualizedDocumentEditor editor(&controller, settingsFor(PageGeometry(600, 1400, 80, 60, 50, 60, 28)));
        editor.resize(700, 900);
        editor.show();
        QSignalSpy taps(&editor, &VirtualizedDocumentEditor::changeBarTapped);

        editor.setChangeMarks({
            { QStringLiteral("p0"), BlockChangeMark(std::nullopt, WorkingChangeKind::added, std::nullopt) },
            { QStringLiteral("p1"), BlockChangeMark(QStringLiteral("{\"content\":[{\"text\":\"Старый текст\"}]}"),
                WorkingChangeKind::modified, QStringLiteral("Старый текст"),
                { RemovedBlockText { QStringLiteral("x"), QStringLiteral("Ушло") } },
                { RemovedBlockText { QStringLiteral("y"), QStringLiteral("Тоже") } }) },
            { QStringLiteral("p2"), BlockChangeMark(std::nullopt, WorkingChangeKind::deleted, std::nullopt,
                { RemovedBlockText { QStringLiteral("z"), QStringLiteral("Было") } }) },
        });
        const QRectF block = *editor.rectOf(QStringLiteral("virtual-block-p0"));
        // An added block: one bar over its whole height less 3 px at each end, 16 px left of it.
        const QRectF bar = *editor.rectOf(QStringLiteral("change-bar-p0"));
        QCOMPARE(bar.top(), block.top() + 3);
        QCOMPARE(bar.bottom(), block.bottom() - 3);
        QCOMPARE(bar.left(), block.left() - 16);
        // A changed text: a bar per run of changed lines, and the removal dots above and below.
        QVERIFY(editor.rectOf(QStringLiteral("change-bar-p1-0")));
        QVERIFY(!editor.rectOf(QStringLiteral("change-bar-p1")));
        const QRectF second = *editor.rectOf(QStringLiteral("virtual-block-p1"));
        QCOMPARE(editor.rectOf(QStringLiteral("removal-dot-above-p1"))->top(), second.top() - 3);
        QCOMPARE(editor.rectOf(QStringLiteral("removal-dot-p1"))->bottom(), second.bottom() + 3);
        // A block marked deleted keeps only its dot.
        QVERIFY(!editor.rectOf(QStringLiteral("change-bar-p2")));
        QVERIFY(editor.rectOf(QStringLiteral("removal-dot-p2")));
        QVERIFY(!editor.rectOf(QStringLiteral("change-bar-p3")));

        // The tap target covers the bar generously; the text beside it is not a target.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPointF(bar.center().x() - 6, bar.center().y()).toPoint());
        QCOMPARE(taps.size(), 1);
        QCOMPARE(taps.first().first().toString(), QStringLiteral("p0"));
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, block.center().toPoint());
        QCOMPARE(taps.size(), 1);
        QCOMPARE(controller.selection()->extentBlockId(), QStringLiteral("p0"));
    }
};

MORVANE_TEST(TestPageEditorMarks)
#include "tst_page_editor_marks.moc"
