/*
 * Checks that text found by a book search can be replaced in one editor, through a whole chapter
 * and across the book. The first two tests build an editor in memory and call the replacement on
 * it directly. The others go through Book, which writes two chapters to a project workspace, opens
 * a session on c1, searches the stored text and gives the replacer an opener that switches
 * chapters in that session. Since the editor then shows only the chapter opened last, the opener
 * notes the text of a chapter before leaving it.
 */
#include "core/base/delivered_to.h"
#include "core/model/document_json_codec.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/search/application/search_replacement.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/workspace/application/book_session.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimer>

using namespace morvane;
using test::resultOf;

namespace {

// The bar between blocks lets one comparison check the block boundaries along with the text: a
// split or merged block changes the number of bars.
QString textOf(const MorvaneEditorController &controller)
{
    QStringList texts;
    for (const MorvaneBlock &block : controller.blocks())
        texts.append(block.text());
    return texts.join(u'|');
}

// A book of two chapters of one paragraph each, written before the session opens it with c1.
struct Book
{
    // Declared before the session, so it is destroyed after it; the workspace is still there while
    // ~Book saves and drains the queue.
    test::ProjectBookFixture fixture { 2 };
    std::unique_ptr<BookSession> session;
    // Each chapter's text as the editor held it when the replacing left it or ended in it.
    QHash<QString, QString> seen;

    Book(const QString &first, const QString &second)
    {
        const ProjectSession &project = fixture.session();
        const MorvaneDocument entry = test::oneParagraphChapter("c1", "Глава c1", first);
        ProjectWorkspace workspace(project.workspacePath());
        workspace.writeJson(ProjectWorkspace::documentPath("c1"), DocumentJsonCodec::encode(entry));
        workspace.writeJson(ProjectWorkspace::documentPath("c2"),
            DocumentJsonCodec::encode(test::oneParagraphChapter("c2", "Глава c2", second)));
        // The session takes the fixture's project unchanged except for the entry chapter, so the
        // editor starts with the same c1 text that was just written to the workspace. It is built
        // here and not in an initializer because both chapter files have to be written first.
        session = std::make_unique<BookSession>(
            ProjectSession(project.projectId(), project.title(), project.author(),
                project.filePath(), project.workspacePath(), entry, project.pageSetup(),
                project.documentAppearance(), project.cover(), project.coverThumbnail()),
            fixture.repository());
        resultOf(session->loadOutline());
    }
    // Nothing of the session's writing may outlive the test.
    ~Book()
    {
        // The save has to finish before the session is disposed, and the queue is awaited last so
        // that it also covers what the save put into it.
        resultOf(session->saveBeforeClosing());
        session->dispose();
        resultOf(ProjectWriteQueue::of(fixture.session().workspacePath()).whenIdle());
    }
    QList<BookSearchMatch> search(const QString &query)
    {
        // Reads the stored chapters, not the editor. An edit made after the search therefore
        // leaves the matches with old offsets and old text.
        InMemoryBookSearchIndex index;
        index.replaceAll({ fixture.storedChapter("c1"), fixture.storedChapter("c2") });
        return index.search(query, 500).matches;
    }
    MorvaneEditorController &editor() const { return *session->documentController(); }
    OpenChapterForReplace opener()
    {
        return [this](const QString &id) {
            // Noted before the switch, because afterwards the editor holds the next chapter. The
            // call for c1 stores its original text; the call for c2 overwrites that with the
            // replaced one.
            seen.insert(session->openChapterId(), textOf(editor()));
            return deliveredTo(session.get(), session->openChapter(id))
                .andThen([this, id]() -> MorvaneEditorController * {
                    // Null when the session ended up on another chapter, so the caller never gets
                    // an editor showing text its matches don't belong to.
                    return session->openChapterId() == id ? &editor() : nullptr;
                })
                .future();
        };
    }
};

} // namespace

class TestSearchReplacement : public QObject
{
    Q_OBJECT

private slots:
    void oneMatchIsReplacedAndSelected()
    {
        MorvaneEditorController editor(MorvaneDocument("c", "Глава",
            { MorvaneBlock::plain("b", MorvaneBlockType::paragraph, "Туман над рекой") }));
        // "рекой" starts after the ten characters of "Туман над " and ends at 15. The six letters
        // of the replacement move the end of the selection to 16.
        const BookSearchMatch match { "c", "Глава", "b", 10, 15, "Туман над ", "рекой", "" };
        QVERIFY(isSearchMatchCurrent(editor, match));
        QVERIFY(replaceSearchMatch(editor, match, "озером"));
        QCOMPARE(textOf(editor), QStringLiteral("Туман над озером"));
        QCOMPARE(editor.selection()->baseOffset(), 10);
        QCOMPARE(editor.selection()->extentOffset(), 16);
        // The text has changed under the match: nothing more happens.
        QVERIFY(!replaceSearchMatch(editor, match, "морем"));
        BookSearchMatch gone = match;
        gone.blockId = "x";
        QVERIFY(!isSearchMatchCurrent(editor, gone));
        // The text is now 16 characters long, so 14 lies inside it and 19 past its end.
        BookSearchMatch beyond = match;
        beyond.start = 14;
        beyond.end = 19;
        QVERIFY(!isSearchMatchCurrent(editor, beyond));
        QCOMPARE(textOf(editor), QStringLiteral("Туман над озером"));
    }

    // A replace-all over many paragraphs is taken back by one undo, whole.
    void oneUndoTakesBackTheChaptersReplacement()
    {
        const MorvaneDocument chapter("c", "Глава",
            { MorvaneBlock::plain("a", MorvaneBlockType::paragraph, "Дом у дома"),
                MorvaneBlock::plain("b", MorvaneBlockType::paragraph, "Сад"),
                MorvaneBlock::plain("c", MorvaneBlockType::paragraph, "дом, ДОМ") });
        MorvaneEditorController editor(chapter);
        // An edit made before the replacing. The undo below must stop at "Сады": falling back to
        // "Сад" would mean that both were merged into one step.
        editor.replaceTextRange("b", 3, 3, "ы");
        InMemoryBookSearchIndex index;
        index.replaceAll({ editor.document() });
        // Two matches in the first block and two in the last. The search ignores case and finds
        // parts of words, so "дома" keeps its ending and becomes "терема".
        QCOMPARE(replaceSearchMatchesInChapter(editor, index.search("дом", 500).matches, "терем"), 4);
        QCOMPARE(textOf(editor), QStringLiteral("терем у терема|Сады|терем, терем"));
        editor.undo();
        QCOMPARE(textOf(editor), QStringLiteral("Дом у дома|Сады|дом, ДОМ"));
        editor.redo();
        QCOMPARE(textOf(editor), QStringLiteral("терем у терема|Сады|терем, терем"));
    }

    // Five matches in two chapters, a replacement longer than the match: every one lands where
    // the search found it, because each block is done from its last match back.
    void allMatchesOfTheBook()
    {
        Book book("Дом у дома, ДОМ.", "дом и дом");
        // In c1 the matches start at 0, 6 and 12. Replacing from the front would add two
        // characters each time and push the second to 8 and the third to 16.
        const QList<BookSearchMatch> matches = book.search("дом");
        QCOMPARE(matches.size(), 5);
        QCOMPARE(searchMatchesByChapter(matches).size(), 2);
        const int replaced
            = resultOf(replaceAllSearchMatches(book.session.get(), book.opener(), matches, "терем"));
        QCOMPARE(replaced, 5);
        QCOMPARE(searchReplacementNotice(replaced), QStringLiteral("Заменено: 5."));
        QCOMPARE(book.session->openChapterId(), QStringLiteral("c2"));
        QCOMPARE(textOf(book.editor()), QStringLiteral("терем и терем"));
        QCOMPARE(book.seen.value("c1"), QStringLiteral("терем у терема, терем."));
    }

    // Chapters that open at once still leave the window a turn to paint between them.
    void theWindowPaintsBetweenTheChapters()
    {
        Book book("Дом у дома, ДОМ.", "дом и дом");
        const QList<BookSearchMatch> matches = book.search("дом");
        bool turned = false;
        QStringList turns;
        // A zero timer fires only when control returns to the event loop, so the flag tells
        // whether that happened before a chapter was asked for.
        QTimer::singleShot(0, [&turned] { turned = true; });
        const OpenChapterForReplace open = book.opener();
        const QFuture<int> replaced = replaceAllSearchMatches(
            book.session.get(),
            [&](const QString &id) {
                turns.append(id + (turned ? QStringLiteral(" after a turn") : QString()));
                return open(id);
            },
            matches, "терем");
        QCOMPARE(resultOf(replaced), 5);
        QCOMPARE(turns, (QStringList { "c1", "c2 after a turn" }));
    }

    void aMatchEditedSinceTheSearchIsSkipped()
    {
        Book book("Дом у дома, ДОМ.", "дом и дом");
        const QList<BookSearchMatch> matches = book.search("дом");
        QCOMPARE(book.session->openChapterId(), QStringLiteral("c1"));
        // The new word is as long as the old one, so "ДОМ" keeps its place at 12 and is still
        // replaced. Only the edited match drops out, leaving 4 of 5.
        QVERIFY(book.editor().replaceTextRange("c1-b1", 6, 10, "Дыма"));
        QCOMPARE(resultOf(replaceAllSearchMatches(book.session.get(), book.opener(), matches, "сад")), 4);
        QCOMPARE(book.seen.value("c1"), QStringLiteral("сад у Дыма, сад."));
        QCOMPARE(textOf(book.editor()), QStringLiteral("сад и сад"));
    }
};

MORVANE_TEST(TestSearchReplacement)
#include "tst_search_replacement.moc"
