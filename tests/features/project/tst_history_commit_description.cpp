/*
 * Checks how a commit message, with an optional version name and comment, becomes the kind, title
 * and description shown for a history entry. The data rows cover three routes: a version name
 * decides the entry when there is one, a known message form gives fixed wording, and other text is
 * taken as the author's own. A separate test maps the words for chapter changes to their enum
 * values.
 */
#include "features/project/domain/history_commit_description.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

// QTest hands column values over through the meta-type system, so both types are declared to it.
// The macro specialises a global template and has to stand outside any namespace.
Q_DECLARE_METATYPE(ProjectHistoryKind)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestHistoryCommitDescription : public QObject
{
    Q_OBJECT

private slots:
    void describes_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<QString>>("versionName");
        QTest::addColumn<std::optional<QString>>("versionComment");
        QTest::addColumn<ProjectHistoryKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");

        // Typed on purpose: a value streamed into a row must have exactly the column's type, and a
        // bare std::nullopt would not.
        const std::optional<QString> none;
        using K = ProjectHistoryKind;
        // The prefix picks the kind and the title, and the rest is quoted in the description:
        // "Save: Глава 1" gives «Глава 1».
        QTest::newRow("older save") << "Save: Глава 1" << none << none << K::automatic
                                    << "Работа над текстом" << "Изменено: «Глава 1»";
        QTest::newRow("creation") << "Create project: Тихий сад" << none << none
                                  << K::projectCreated << "Создан проект" << "Тихий сад";
        // The number after the prefix is dropped; the description is fixed text.
        QTest::newRow("older page move") << "Move page: 3" << none << none << K::structure
                                         << "Изменена структура книги" << "Страница перемещена";
        QTest::newRow("older chapter added") << "Add chapter: Пролог" << none << none
                                             << K::structure << "Добавлен текст" << "Пролог";
        // Unlike an added chapter, whose name becomes the description, a deleted one does not show
        // what followed the prefix, here "x".
        QTest::newRow("older chapter deleted")
            << "Delete chapter: x" << none << none << K::structure << "Удалён текст"
            << "Структура рукописи обновлена";
        QTest::newRow("older book restore")
            << "Restore book" << none << none << K::structure << "Книга восстановлена"
            << "Текст и его порядок возвращены из истории";
        // "Restore book" has to match as a whole. One word more and the message falls through to
        // the author's own, where all of it becomes the title.
        QTest::newRow("restore with a suffix is the author's own words")
            << "Restore book now" << none << none << K::fixation << "Restore book now"
            << "Изменения зафиксированы автором";
        QTest::newRow("older reorder") << "Reorder chapters" << none << none << K::structure
                                       << "Изменён порядок" << "Структура рукописи обновлена";
        QTest::newRow("older settings") << "Settings: формат A5" << none << none << K::automatic
                                        << "Изменены параметры книги" << "формат A5";
        QTest::newRow("safety snapshot")
            << "Страховка: перед удалением главы «Пролог»" << none << none << K::structure
            << "Страховочная фиксация" << "перед удалением главы «Пролог»";
        QTest::newRow("the author's own message")
            << "Переписал финал" << none << none << K::fixation << "Переписал финал"
            << "Изменения зафиксированы автором";
        QTest::newRow("prefixes are case-sensitive")
            << "save: x" << none << none << K::fixation << "save: x"
            << "Изменения зафиксированы автором";
        // The version name outweighs the message, which alone would give projectCreated. An empty
        // comment gets the same stock description as a missing one in the last row.
        QTest::newRow("the first version with no comment")
            << "Create project: Книга" << std::optional<QString>("1") << std::optional<QString>("")
            << K::version << "Начальная версия" << "Версия сохранена вручную";
        // The same message as in the row for the author's own words, but with a version name it is
        // not shown at all: the name becomes the title and the comment the description.
        QTest::newRow("a named version with a comment")
            << "Переписал финал" << std::optional<QString>("Черновик 2")
            << std::optional<QString>("Для редактора") << K::version << "Черновик 2"
            << "Для редактора";
        QTest::newRow("a named version without a comment")
            << "x" << std::optional<QString>("Черновик") << none << K::version << "Черновик"
            << "Версия сохранена вручную";
    }

    void describes()
    {
        QFETCH(QString, message);
        QFETCH(std::optional<QString>, versionName);
        QFETCH(std::optional<QString>, versionComment);
        QFETCH(ProjectHistoryKind, kind);
        QFETCH(QString, title);
        QFETCH(QString, description);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(describeHistoryCommit(message, versionName, versionComment),
                 (HistoryCommitDescription{kind, title, description}));
    }

    void chapterChangeKinds()
    {
        QCOMPARE(historyDocumentChangeKind("added"), ProjectHistoryDocumentChangeKind::added);
        QCOMPARE(historyDocumentChangeKind("removed"), ProjectHistoryDocumentChangeKind::removed);
        QCOMPARE(historyDocumentChangeKind("modified"), ProjectHistoryDocumentChangeKind::modified);
        // A word that is none of the three counts as modified instead of failing.
        QCOMPARE(historyDocumentChangeKind("renamed"), ProjectHistoryDocumentChangeKind::modified);
    }
};

MORVANE_TEST(TestHistoryCommitDescription)
#include "tst_history_commit_description.moc"
