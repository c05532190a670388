// The workspace without a book: the sample chapter on paper, as the author first sees it. With
// MORVANE_SCREENSHOT_DIR set, the window is saved there as a PNG file to be looked at.
#include "app/morvane_book_sections.h"
#include "core/model/builtin_chapters.h"
#include "features/editor/presentation/page_chrome.h"
#include "features/project/application/project_open_progress.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/presentation/canvas_sheet_layer.h"
#include "features/workspace/presentation/manuscript_editor.h"
#include "features/workspace/presentation/manuscript_viewport.h"
#include "features/workspace/presentation/rich_editor_document_view.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/test_registry.h"

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTest>

using namespace morvane;

class TestWorkspaceScreenSample : public QObject
{
    Q_OBJECT

private slots:
    void theSampleChapterIsShownOnPaper()
    {
        WorkspaceScreenInputs sample;
        sample.sections = morvaneBookSections();
        WorkspaceScreen screen(std::move(sample));
        screen.resize(1440, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        ManuscriptViewport *canvas = screen.manuscript()->canvas();
        QVERIFY(canvas);
        PaginatedManuscript *manuscript = canvas->manuscript();
        QTRY_VERIFY(!screen.state().pagination().pageStructure().isEmpty());
        // The workspace hears the canvas's pages as it hears the page editor's.
        QCOMPARE(screen.state().pagination().pageStructure(), manuscript->plan().blockIdsByPage());
        QCOMPARE(
            screen.state().pagination().openChapterPageCount(), manuscript->plan().pageCount());
        QStringList ids;
        for (const MorvaneBlock &block : sampleChapter().blocks())
            ids.append(block.id());
        QCOMPARE(screen.state().pagination().pageStructure().first().first(), ids.first());

        const QList<CanvasWritingPage *> sheets = manuscript->sheetLayer()->builtPages();
        QCOMPARE(sheets.size(), manuscript->plan().pageCount());
        // Numbered in the sample book, as the outline numbers the chapter (its sixth).
        QTRY_COMPARE(manuscript->sheetLayer()->builtPages().first()->pageNumber(), 6);
        // The sheet is the standard page width on screen, and the chapter's text is on it.
        const int reach = int(std::ceil(PageChrome::paperShadowReach() * canvas->scale()));
        const QRect sheet = sheets.first()->rect().marginsRemoved(QMargins(reach, reach, reach, reach));
        QVERIFY(std::abs(sheet.width() - onScreenPageWidth(PageWidthPreset::standard)) <= 3);
        const QImage image = screen.grab().toImage();
        const QRect onScreen(sheets.first()->mapTo(&screen, sheet.topLeft()), sheet.size());
        int ink = 0;
        for (int y = onScreen.top(); y < std::min(onScreen.bottom(), image.height()); y += 2) {
            for (int x = onScreen.left(); x < onScreen.right(); x += 2)
                ink += qGray(image.pixel(x, y)) < 120;
        }
        QVERIFY2(ink > 500, qPrintable(QString::number(ink)));

        const QString folder = qEnvironmentVariable("MORVANE_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("sample-workspace-first-frame.png"))));
            // The open chapter's page rows fold out after the first frames.
            QTest::qWait(1000);
            QVERIFY(screen.grab().save(QDir(folder).filePath(QStringLiteral("sample-workspace.png"))));
            canvas->verticalScrollBar()->setValue(canvas->verticalScrollBar()->maximum());
            QVERIFY(screen.grab().save(QDir(folder).filePath(QStringLiteral("sample-workspace-foot.png"))));
            // With the statistics open beside it, the page still fits or scrolls sideways.
            screen.openSection(QStringLiteral("statistics"));
            QTest::qWait(400);
            QVERIFY(screen.grab().save(QDir(folder).filePath(QStringLiteral("sample-workspace-panel.png"))));
        }
    }
};

MORVANE_TEST(TestWorkspaceScreenSample)
#include "tst_workspace_screen_sample.moc"
