/*
 * Checks that ProjectCover is read only from a JSON object whose two paths are both strings, and
 * that writing one gives JSON which reads back as an equal cover.
 */
#include "core/model/project_json.h"
#include "features/project/domain/project_cover.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestProjectCover : public QObject
{
    Q_OBJECT

private slots:
    void readsOnlyACompleteCover_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::newRow("complete") << QByteArray(
            R"({"path": "assets/cover.png", "thumbnailPath": "assets/t.png"})")
                                  << true;
        // Presence and type decide, not content: an empty string is accepted, while a missing key,
        // a number or null is not.
        QTest::newRow("empty texts are texts")
            << QByteArray(R"({"path": "", "thumbnailPath": ""})") << true;
        QTest::newRow("no thumbnail") << QByteArray(R"({"path": "assets/cover.png"})") << false;
        QTest::newRow("numeric path")
            << QByteArray(R"({"path": 1, "thumbnailPath": "x"})") << false;
        QTest::newRow("null thumbnail")
            << QByteArray(R"({"path": "a", "thumbnailPath": null})") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("text") << QByteArray(R"("assets/cover.png")") << false;
        QTest::newRow("list") << QByteArray(R"(["a", "b"])") << false;
    }
    void readsOnlyACompleteCover()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        // The parse result is dereferenced unchecked, so each row must be valid JSON; only its
        // shape may be wrong.
        const std::optional<ProjectCover> cover = ProjectCover::fromJson(*json::parse(text));
        QCOMPARE(cover.has_value(), read);
        if (cover)
            QCOMPARE(ProjectCover::fromJson(cover->toJson()), cover);
    }

    void writesBothPaths()
    {
        // Comparing bytes also fixes the order of the keys and the absence of spaces.
        QCOMPARE(json::toCompactText(
                     ProjectCover("assets/cover.png", "assets/cover-thumb.png").toJson()),
            QByteArray(R"({"path":"assets/cover.png","thumbnailPath":"assets/cover-thumb.png"})"));
    }
};

MORVANE_TEST(TestProjectCover)
#include "tst_project_cover.moc"
