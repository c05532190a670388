/*
 * Pins down how two versions of a chapter are compared: which edits are found, how neighbouring
 * edits join into a group, and what counts, parts and context a group carries. Most tests write
 * both versions as short strings, chapterOf turns these into documents, and
 * ManuscriptEdits::between turns the documents into an edit set. groupsOf then flattens the set
 * into strings, so kind, block id, order and grouping are checked in one comparison. The tests
 * keep no shared state and can run in any order.
 */
#include "features/history/domain/manuscript_edits.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// "a:Первый абзац|b:Второй" → paragraphs a and b of chapter "ch".
MorvaneDocument chapterOf(const QString &blocks, const QString &title = QStringLiteral("Глава"))
{
    // The empty string has to skip the split, which would otherwise yield one empty piece and so a
    // chapter with one nameless block instead of no blocks.
    QList<MorvaneBlock> list;
    if (!blocks.isEmpty()) {
        for (const QString &block : blocks.split(u'|')) {
            // The first colon ends the id, so a text may hold further colons but not "|". "b:"
            // gives block b with an empty text.
            const qsizetype colon = block.indexOf(u':');
            list.append(MorvaneBlock::plain(block.left(colon), MorvaneBlockType::paragraph,
                                            block.mid(colon + 1)));
        }
    }
    // The document id is fixed because both versions must pass for the same chapter; the title may
    // differ, so that a test can tell which version it was taken from.
    return MorvaneDocument(QStringLiteral("ch"), title, list);
}

QString kindName(ManuscriptEditKind kind)
{
    // There is no default branch, so a compiler can warn when a new kind is left out; rewritten
    // leaves the switch to share the final return.
    switch (kind) {
    case ManuscriptEditKind::added:
        return QStringLiteral("added");
    case ManuscriptEditKind::removed:
        return QStringLiteral("removed");
    case ManuscriptEditKind::rewritten:
        break;
    }
    return QStringLiteral("rewritten");
}

// One line per group: "rewritten b@1, removed c@1"; a leading removal is marked with "^".
QStringList groupsOf(const ManuscriptEditSet &set)
{
    QStringList groups;
    for (const ManuscriptEditGroup &group : set.groups()) {
        QStringList edits;
        for (const ManuscriptEdit &edit : group.edits()) {
            // The id and order are printed as the edit reports them. For a removal that is the
            // surviving block it hangs on, not the block that went away.
            edits.append(kindName(edit.kind()) + u' ' + edit.blockId() + u'@'
                         + QString::number(edit.order()) + (edit.isLeading() ? "^" : ""));
        }
        groups.append(edits.join(QStringLiteral(", ")));
    }
    return groups;
}

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data is not a test itself but fills
// the table for the slot it is named after. Q_OBJECT inside a .cpp file is why the .moc file has
// to be included at the end.
class TestManuscriptEdits : public QObject
{
    Q_OBJECT

private slots:
    void findsAndGroupsEdits_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<int>("changedBlocks");

        QTest::newRow("equal versions") << "a:Раз|b:Два" << "a:Раз|b:Два" << QStringList() << 0;
        // The order is the index in the newer chapter: x stands between a (0) and b, so it is at
        // 1. b shifts from 1 to 2 without counting as changed.
        QTest::newRow("a block added")
            << "a:Раз|b:Два" << "a:Раз|x:Новый|b:Два" << QStringList({ "added x@1" }) << 1;
        QTest::newRow("white space only changed is rewritten")
            << "a:Раз два|b:Три" << "a:Раз  два|b:Три" << QStringList({ "rewritten a@0" }) << 1;
        // The older text is a space and a no-break space. Both sides count as blank, so no edit
        // arises, unlike the white space change inside real text in the row above.
        QTest::newRow("blank to empty is nothing") << "a:Раз|b: \u00A0" << "a:Раз|b:"
                                                   << QStringList() << 0;
        // Neighbouring orders share a group: 2 and 3 touch, while the unchanged e at 4 separates
        // them from 5.
        QTest::newRow("orders 2, 3 and 5 form two groups")
            << "a:0|b:1|c:2|d:3|e:4|f:5" << "a:0|b:1|c:два|d:три|e:4|f:пять"
            << QStringList({ "rewritten c@2, rewritten d@3", "rewritten f@5" }) << 3;
        // "gone" has no place in the newer chapter, so it takes the id and order of e, the
        // survivor before it. Only e counts as changed, since a removal adds no block to the newer
        // chapter.
        QTest::newRow("removed after the survivor at 4 comes after its own edit")
            << "a:0|b:1|c:2|d:3|e:4|gone:Ушедший|f:5" << "a:0|b:1|c:2|d:3|e:четыре|f:5"
            << QStringList({ "rewritten e@4, removed e@4" }) << 1;
        QTest::newRow("removed blocks keep their older order under one anchor")
            << "a:0|r1:Первый|r2:Второй|b:1" << "a:0|b:1"
            << QStringList({ "removed a@0, removed a@0" }) << 1;
        // With no survivor before them, r1 and r2 hang on the first newer block and are marked
        // leading. The mark separates "before a" from "after a", which otherwise share the order
        // 0.
        QTest::newRow("leading removals come first, at the first block")
            << "r1:Первый|r2:Второй|a:Остался" << "a:Остался изменённым"
            << QStringList({ "removed a@0^, removed a@0^, rewritten a@0" }) << 1;
        // The anchor is whichever block comes first in the newer chapter, even one the older
        // chapter did not have.
        QTest::newRow("leading removals before an added first block")
            << "r1:Первый|a:Остался" << "x:Новый|a:Остался"
            << QStringList({ "removed x@0^, added x@0" }) << 1;
        // An empty newer chapter has no block a removal could hang on, so the set stays empty.
        QTest::newRow("everything removed gives nothing to show") << "a:Раз|b:Два" << ""
                                                                   << QStringList() << 0;
        // The blank x is at 2 and d at 4, with c unchanged between them. x therefore forms a group
        // of its own, which is dropped and is also left out of the changed count.
        QTest::newRow("a run of blank edits is dropped")
            << "a:Раз|b:Два|c:Три|d:Четыре" << "a:Раз|b:Два|x:|c:Три|d:4"
            << QStringList({ "rewritten d@4" }) << 1;
        // Here the blank x at 1 touches b at 2. The group holds a real edit, so it is kept whole
        // and both blocks are counted.
        QTest::newRow("a blank edit next to a real one stays")
            << "a:Раз|b:Два|c:Три" << "a:Раз|x: |b:два|c:Три"
            << QStringList({ "added x@1, rewritten b@2" }) << 2;
        QTest::newRow("a moved block gives nothing")
            << "a:Раз|b:Два|c:Три" << "b:Два|a:Раз|c:Три" << QStringList() << 0;
    }
    void findsAndGroupsEdits()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(QStringList, groups);
        QFETCH(int, changedBlocks);
        // Only the newer version gets this title; the older keeps the default one, which shows
        // that the set takes its title from the newer side.
        const MorvaneDocument newerChapter = chapterOf(newer, QStringLiteral("Новая"));
        const ManuscriptEditSet set = ManuscriptEdits::between(chapterOf(older), newerChapter);
        QCOMPARE(groupsOf(set), groups);
        QCOMPARE(set.changedBlockCount(), changedBlocks);
        QCOMPARE(set.blockCount(), int(newerChapter.blocks().size()));
        QCOMPARE(set.title(), QStringLiteral("Новая"));
        for (const ManuscriptEditGroup &group : set.groups()) {
            for (const ManuscriptEdit &edit : group.edits())
                QCOMPARE(edit.documentId(), QStringLiteral("ch"));
        }
    }

    void withoutAnOlderVersionEveryBlockIsAdded()
    {
        // The blank b is kept because it lies between two real additions. It adds to the changed
        // blocks but not to the words: 2 from a and 2 from c make 4.
        const ManuscriptEditSet set
            = ManuscriptEdits::between(std::nullopt, chapterOf("a:Шёл дождь|b:|c:и снег"));
        QCOMPARE(groupsOf(set), QStringList({ "added a@0, added b@1, added c@2" }));
        QCOMPARE(set.wordsAdded(), 4);
        QCOMPARE(set.wordsRemoved(), 0);
        QCOMPARE(set.changedBlockCount(), 3);

        // A group made only of blank additions is dropped, yet blockCount still reports the 3
        // blocks of the chapter.
        const ManuscriptEditSet empty
            = ManuscriptEdits::between(std::nullopt, chapterOf("a:|b:\u00A0|c:\n"));
        QVERIFY(empty.groups().isEmpty());
        QCOMPARE(empty.blockCount(), 3);
    }

    // The texts, counts and parts of each kind of edit, and what the group derives from them.
    void describesEachEdit()
    {
        // a is rewritten at 0, "gone" hangs on a at 0 and x is added at 1, so the three kinds meet
        // in one group.
        const ManuscriptEditSet set = ManuscriptEdits::between(
            chapterOf("a:Шёл тихий дождь|gone:Ушёл навсегда."),
            chapterOf("a:Шёл тёплый дождь|x:Новые слова тут"));
        QCOMPARE(set.groups().size(), 1);
        const ManuscriptEditGroup &group = set.groups().constFirst();
        QCOMPARE(group.edits().size(), 3);

        const ManuscriptEdit &rewritten = group.edits().at(0);
        QCOMPARE(rewritten.beforeText(), QStringLiteral("Шёл тихий дождь"));
        QCOMPARE(rewritten.afterText(), QStringLiteral("Шёл тёплый дождь"));
        QCOMPARE(rewritten.wordsAdded(), 1);
        QCOMPARE(rewritten.wordsRemoved(), 1);
        // A changed word carries its following space, and the removed part comes before the added
        // one. Joining the unchanged and removed parts gives the older text, the unchanged and
        // added parts the newer.
        QCOMPARE(rewritten.parts(),
                 QList<LiteraryDiffPart>({ { "Шёл ", LiteraryDiffKind::unchanged },
                                           { "тихий ", LiteraryDiffKind::removed },
                                           { "тёплый ", LiteraryDiffKind::added },
                                           { "дождь", LiteraryDiffKind::unchanged } }));

        const ManuscriptEdit &removed = group.edits().at(1);
        QCOMPARE(removed.kind(), ManuscriptEditKind::removed);
        QCOMPARE(removed.blockId(), QStringLiteral("a"));
        QCOMPARE(removed.afterText(), QString());
        QCOMPARE(removed.wordsRemoved(), 2);
        QCOMPARE(removed.parts(), QList<LiteraryDiffPart>({ { "Ушёл навсегда.",
                                                              LiteraryDiffKind::removed } }));
        // The block's own id survives only in beforeBlock, because blockId names the anchor a.
        QCOMPARE(removed.beforeBlock()->id(), QStringLiteral("gone"));

        const ManuscriptEdit &added = group.edits().at(2);
        QCOMPARE(added.kind(), ManuscriptEditKind::added);
        QCOMPARE(added.wordsAdded(), 3);
        QCOMPARE(added.toString(), QStringLiteral("ManuscriptEdit(added at x)"));

        // Added words are 1 + 0 + 3 = 4 and removed words 1 + 2 + 0 = 3.
        QCOMPARE(group.wordsAdded(), 4);
        QCOMPARE(group.wordsRemoved(), 3);
        // A group has no single kind when its edits differ in kind.
        QCOMPARE(group.kind(), std::nullopt);
        QCOMPARE(group.anchorBlockId(), QStringLiteral("a"));
        QCOMPARE(set.wordsAdded(), 4);
        QCOMPARE(set.changedBlockCount(), 2);
    }

    void editsCompareByPlaceAndText()
    {
        ManuscriptEdit::Fields fields;
        fields.documentId = "ch";
        fields.blockId = "a";
        fields.beforeText = "было";
        fields.afterText = "стало";
        fields.order = 3;
        // Word counts and parts are changed while place and texts stay. Equality has to ignore
        // them, and equal edits must hash alike or a QHash or QSet would hold duplicates.
        ManuscriptEdit::Fields recounted = fields;
        recounted.wordsAdded = 7;
        recounted.parts = { LiteraryDiffPart("стало", LiteraryDiffKind::added) };
        QCOMPARE(ManuscriptEdit(fields), ManuscriptEdit(recounted));
        QCOMPARE(qHash(ManuscriptEdit(fields)), qHash(ManuscriptEdit(recounted)));
        ManuscriptEdit::Fields moved = fields;
        moved.order = 4;
        QVERIFY(ManuscriptEdit(fields) != ManuscriptEdit(moved));
    }

    // The nearest non-blank neighbour on each side, cut to 140 code units at the far end.
    void showsContextAroundGroups_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // 70 + 1 + 70 = 141 code units, one over the limit. The two ends use different letters, so
        // a cut at the wrong end shows up in the comparison.
        const QString long141 = repeated("а", 70) + "б" + repeated("в", 70);
        QTest::newRow("first block: nothing before")
            << "a:Раз|b:Два" << "a:раз|b:Два" << QStringList() << QStringList({ "Два" });
        QTest::newRow("blank blocks are skipped")
            << "a:Раз|e: |b:Два|f:|c:Три" << "a:Раз|e: |b:два|f:|c:Три"
            << QStringList({ "Раз" }) << QStringList({ "Три" });
        QTest::newRow("141 before keeps its last 140")
            << "a:" + long141 + "|b:Два" << "a:" + long141 + "|b:два"
            << QStringList({ "…" + long141.mid(1) }) << QStringList();
        QTest::newRow("141 after keeps its first 140")
            << "b:Два|a:" + long141 << "b:два|a:" + long141 << QStringList()
            << QStringList({ long141.left(140) + "…" });
        // The limit itself is allowed: 140 units come back without a cut mark at either end.
        QTest::newRow("exactly 140 stays whole")
            << "b:Два|a:" + long141.left(140) << "b:два|a:" + long141.left(140) << QStringList()
            << QStringList({ long141.left(140) });
    }
    void showsContextAroundGroups()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const ManuscriptEditSet set = ManuscriptEdits::between(chapterOf(older), chapterOf(newer));
        QCOMPARE(set.groups().size(), 1);
        // The ellipsis is added here from the two flags and is not part of the context's text. An
        // overlong text puts an extra entry in the list, which makes the comparison fail.
        const auto shown = [](const QList<ManuscriptEditContext> &contexts) {
            QStringList texts;
            for (const ManuscriptEditContext &context : contexts) {
                if (context.text().size() > ManuscriptEditContext::kMaxLength)
                    texts.append(QStringLiteral("too long"));
                texts.append((context.cutAtStart() ? "…" : "") + context.text()
                             + (context.cutAtEnd() ? "…" : ""));
            }
            return texts;
        };
        QCOMPARE(shown(set.groups().constFirst().contextBefore()), before);
        QCOMPARE(shown(set.groups().constFirst().contextAfter()), after);
    }

    // A character outside the basic plane at the cut is dropped whole, never halved.
    void elidingKeepsSurrogatePairsWhole()
    {
        const QString emoji = QStringLiteral("😀");
        // Leading: the last 140 units would begin with the pair's second half.
        const QString leading = "ж" + emoji + repeated("а", 139);
        // True keeps the end of the text. The input has 1 + 2 + 139 = 142 units, so the last 140
        // start inside the pair and 139 remain.
        const ManuscriptEditContext before = ManuscriptEdits::elide(leading, true);
        QCOMPARE(before.text(), repeated("а", 139));
        QVERIFY(before.cutAtStart());
        // Trailing: the first 140 units would end with the pair's first half.
        const QString trailing = repeated("а", 139) + emoji + "ж";
        // False keeps the start: 139 letters plus half a pair would fill the 140 units, so the
        // text stops at 139.
        const ManuscriptEditContext after = ManuscriptEdits::elide(trailing, false);
        QCOMPARE(after.text(), repeated("а", 139));
        QVERIFY(after.cutAtEnd());
        // A pair wholly inside the kept part stays.
        const QString inside = repeated("а", 10) + emoji + repeated("а", 140);
        // The pair occupies units 10 and 11, far from the cut at 140, so the full 140 units are
        // kept.
        QCOMPARE(ManuscriptEdits::elide(inside, false).text(), inside.left(140));
    }
};

MORVANE_TEST(TestManuscriptEdits)

#include "tst_manuscript_edits.moc"
