/*
 * Checks the plain values behind proposals and notes: how a proposal splits its source text into
 * before, inserted and after, and how the marks that tie text to a proposal or note are built and
 * read back. Nothing here needs a window, a file or the event loop.
 */
#include "features/edits/domain/book_edit_marks.h"
#include "features/edits/domain/book_edit_projection.h"
#include "features/notes/domain/book_note.h"
#include "features/notes/domain/book_note_marks.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

// Lets the enum be a typed column for addColumn and QFETCH; the macro has to stand at global
// scope.
Q_DECLARE_METATYPE(BookEditKind)

class TestEditValues : public QObject
{
    Q_OBJECT

private slots:
    // What a drawn proposal shows around the passage "тихо" (3 … 7) of "Он тихо ушёл.".
    void projection_data()
    {
        QTest::addColumn<BookEditKind>("kind");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("insert after the passage")
            << BookEditKind::insert << QStringList { "Он тихо", "НОВОЕ", " ушёл." };
        QTest::newRow("replace the passage")
            << BookEditKind::replace << QStringList { "Он ", "НОВОЕ", " ушёл." };
        QTest::newRow("delete shows no new text")
            << BookEditKind::delete_ << QStringList { "Он ", "", " ушёл." };
        QTest::newRow("append shows its text alone")
            << BookEditKind::append << QStringList { "", "НОВОЕ", "" };
    }
    void projection()
    {
        QFETCH(BookEditKind, kind);
        QFETCH(QStringList, parts);
        const BookEdit edit("edit-1", "ch", kind, "тихо", "НОВОЕ", "", UtcTime());
        // The range excludes its end: "Он " fills 0 to 2 and "тихо" 3 to 6. An insert therefore
        // keeps the first 7 characters before the new text, a replace only the first 3.
        const BookEditProjection shown
            = BookEditProjection::fromSource(edit, QStringLiteral("Он тихо ушёл."), 3, 7);
        QCOMPARE(QStringList({ shown.before, shown.inserted, shown.after }), parts);
    }

    void marks()
    {
        const BookEdit edit("edit-17", "ch", BookEditKind::delete_, "x", "", "", UtcTime());
        QCOMPARE(edit.mark(), QStringLiteral("edit:edit-17"));
        QVERIFY(BookEditMarks::isEditMark(edit.mark()));
        QCOMPARE(BookEditMarks::editIdOf(edit.mark()), QStringLiteral("edit-17"));
        // The prefix alone decides, since the id part is the same as above.
        QVERIFY(!BookEditMarks::isEditMark(u"note:edit-17"));

        const BookNote note("note-5", QStringLiteral("ch"), "Проверить", "тихо", UtcTime());
        QCOMPARE(note.mark(), QStringLiteral("note:note-5"));
        QVERIFY(BookNoteMarks::isNoteMark(note.mark()));
        QCOMPARE(BookNoteMarks::noteIdOf(note.mark()), QStringLiteral("note-5"));
        QVERIFY(!BookNoteMarks::isNoteMark(edit.mark()));
        QVERIFY(!note.isPersonal());
        // A note without a chapter is the personal kind.
        QVERIFY(BookNote("note-6", std::nullopt, "Личное", "", UtcTime()).isPersonal());
        // withText returns a changed copy, so the original can still be compared with it.
        QVERIFY(note.withText(QStringLiteral("Другое")) != note);
        QCOMPARE(note.withText(QStringLiteral("Другое")).snippet(), note.snippet());
    }
};

MORVANE_TEST(TestEditValues)
#include "tst_edit_values.moc"
