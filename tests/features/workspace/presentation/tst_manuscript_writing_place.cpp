// Writing on the page the author looks at: where the caret goes, and that the keyboard goes with
// it to the text the next letters land in.
#include "features/editor/application/morvane_editor_controller.h"
#include "features/workspace/presentation/manuscript_writing_place.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestManuscriptWritingPlace : public QObject
{
    Q_OBJECT

private slots:
    // The page's blocks as the structure last reported them; a page of blocks the editor no
    // longer holds (the structure a moment behind the text) leaves the caret where it is, and
    // the letters typed then land there: every other key must reach the text as well.
    void thePageTakesTheCaretAndTheKeyboard_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QString>("caretBlock");
        QTest::newRow("the caret on the page") << QStringList { "b", "c" } << "c";
        QTest::newRow("the caret elsewhere") << QStringList { "h", "b" } << "b";
        QTest::newRow("a page behind the text") << QStringList { "gone-1", "gone-2" } << "c";
    }
    void thePageTakesTheCaretAndTheKeyboard()
    {
        QFETCH(QStringList, page);
        QFETCH(QString, caretBlock);
        MorvaneEditorController editor(MorvaneDocument(QStringLiteral("c1"),
            QStringLiteral("Глава"),
            QList<MorvaneBlock> { MorvaneBlock::plain(QStringLiteral("a"), MorvaneBlockType::paragraph,
                  QStringLiteral("Утро.")),
                MorvaneBlock::plain(QStringLiteral("h"), MorvaneBlockType::heading,
                    QStringLiteral("Вечер")),
                MorvaneBlock::plain(QStringLiteral("b"), MorvaneBlockType::paragraph,
                    QStringLiteral("День.")),
                MorvaneBlock::plain(QStringLiteral("c"), MorvaneBlockType::paragraph,
                    QStringLiteral("Ночь.")) }));
        editor.selectTextRange(QStringLiteral("c"), 2, 2);
        const int requests = editor.focusRequests();

        writeOnPage(&editor, page);

        QCOMPARE(editor.selection()->extentBlockId(), caretBlock);
        QCOMPARE(editor.focusRequests(), requests + 1);
    }
};

MORVANE_TEST(TestManuscriptWritingPlace)
#include "tst_manuscript_writing_place.moc"
