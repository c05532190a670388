/*
 * Checks how changed pages and deleted chapters become one flat list of rows. The tests pass their
 * changes to workingChangeRows and compare the result through shape(), which turns a row into a
 * short string so that kind, text and order show in one comparison. Deleted chapters are first
 * picked out of the full list of changes by deletedChapters.
 */
#include "features/workspace/domain/page_change.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// The title is made from the chapter id, so "A" yields the heading "Глава A" that the tests
// expect.
PageChange page(const QString &chapter, int bookPage, WorkingChangeKind kind = WorkingChangeKind::modified)
{
    return { chapter, QStringLiteral("Глава ") + chapter, bookPage, bookPage - 1, QString(), kind };
}

// The prefixes keep the kinds apart: "# " for a heading, "p" for a page, "x " for a deleted
// chapter. The switch has no default, so a new kind without a case would add nothing to the list.
QStringList shape(const QList<WorkingChangeRow> &rows)
{
    QStringList result;
    for (const WorkingChangeRow &row : rows) {
        switch (row.kind) {
        case WorkingChangeRow::Kind::heading:
            result.append(QStringLiteral("# ") + row.text);
            break;
        case WorkingChangeRow::Kind::page:
            result.append(QStringLiteral("p%1").arg(row.page.bookPage));
            break;
        case WorkingChangeRow::Kind::deletedChapter:
            result.append(QStringLiteral("x ") + row.text);
            break;
        }
    }
    return result;
}

} // namespace

class TestPageChange : public QObject
{
    Q_OBJECT

private slots:
    void everyRunOfAChapterGetsAHeading()
    {
        // The last page of A comes after B, so A gets a second heading. Headings follow a change
        // of chapter between neighbours; the pages are neither sorted nor gathered.
        const QList<PageChange> pages { page(QStringLiteral("A"), 1), page(QStringLiteral("A"), 2),
            page(QStringLiteral("B"), 5), page(QStringLiteral("A"), 3) };
        QCOMPARE(shape(workingChangeRows(pages, {})),
            (QStringList { QStringLiteral("# Глава A"), QStringLiteral("p1"), QStringLiteral("p2"),
                QStringLiteral("# Глава B"), QStringLiteral("p5"), QStringLiteral("# Глава A"),
                QStringLiteral("p3") }));
    }

    void deletedChaptersComeLastWithoutAHeading()
    {
        const QList<WorkingChange> changes {
            WorkingChange(WorkingChangeKind::modified, QStringLiteral("Сад"), QStringLiteral("c1")),
            WorkingChange(WorkingChangeKind::deleted, QStringLiteral("Письмо"), QStringLiteral("c2")),
            // A deleted entry without a chapter (the order file) is not a deleted chapter.
            WorkingChange(WorkingChangeKind::deleted, QStringLiteral("Порядок глав"), std::nullopt),
            WorkingChange(WorkingChangeKind::deleted, QStringLiteral("Эпилог"), QStringLiteral("c9")),
        };
        // The modified change and the one without a chapter id drop out, which leaves two of the
        // four, in their given order.
        const QList<WorkingChange> deleted = deletedChapters(changes);
        QCOMPARE(deleted.size(), 2);
        QCOMPARE(shape(workingChangeRows({}, deleted)),
            (QStringList { QStringLiteral("x Письмо"), QStringLiteral("x Эпилог") }));
        QCOMPARE(shape(workingChangeRows({ page(QStringLiteral("A"), 4) }, deleted)),
            (QStringList { QStringLiteral("# Глава A"), QStringLiteral("p4"), QStringLiteral("x Письмо"),
                QStringLiteral("x Эпилог") }));
    }
};

MORVANE_TEST(TestPageChange)
#include "tst_page_change.moc"
