/*
 * Checks two rules for text that ends up in file paths: a strict one for identifiers and a wider
 * one for relative paths placed under a root. Each rule has a function that answers yes or no and
 * one that throws, and paths also have one that returns the joined result or nothing. Every table
 * row goes through the forms of its rule, which must agree.
 */
#include "core/io/safe_path.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestSafePath : public QObject
{
    Q_OBJECT

private slots:
    void identifiers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("chapter id") << "chapter-m4x2k9qz1a-1z141z3" << true;
        QTest::newRow("decimal id") << "1765620245123456" << true;
        // A single dot inside is allowed; two in a row or one at the start are not.
        QTest::newRow("dotted") << "v1.2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("embedded parent") << "a..b" << false;
        QTest::newRow("leading dot") << ".hidden" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        // Joined from pieces because a NUL inside a plain literal would end the string there.
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("space") << "a b" << false;
        // Refused in an identifier, though a relative path may hold Cyrillic letters.
        QTest::newRow("cyrillic") << "глава" << false;
        QTest::newRow("too long") << QString(129, 'a') << false;
        // The limit is inclusive: 128 characters pass and 129 do not.
        QTest::newRow("longest") << QString(128, 'a') << true;
    }
    void identifiers()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(isSafeFileIdentifier(id), safe);
        // For a good id the call only has to return; an exception would fail the test.
        if (safe)
            requireSafeFileIdentifier(id);
        else
            QVERIFY_THROWS_EXCEPTION(UnsafePathException, requireSafeFileIdentifier(id));
    }

    void relativePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "content/chapter-1.json" << true;
        QTest::newRow("cyrillic file") << "assets/обложка.png" << true;
        // Unlike an identifier, a path may begin with a dot; what is refused is a segment that is
        // just one or two dots.
        QTest::newRow("dotfile") << ".gitignore" << true;
        QTest::newRow("parent first") << "../secret" << false;
        QTest::newRow("parent inside") << "content/../../x" << false;
        // This path would stay inside the root, yet it is refused and not tidied up.
        QTest::newRow("dot segment") << "content/./x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        // Windows reads a backslash as a separator, so it may not hide in a file name.
        QTest::newRow("backslash") << "content\\x" << false;
        QTest::newRow("windows parent") << "..\\x" << false;
        QTest::newRow("empty segment") << "content//x" << false;
        QTest::newRow("trailing slash") << "content/" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("newline") << "a\nb" << false;
    }
    void relativePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(isSafeRelativePath(path), safe);
        const auto resolved = resolveInsideRoot("/tmp/morvane-open-x", path);
        // A path resolves exactly when the check accepts it.
        QCOMPARE(resolved.has_value(), safe);
        if (safe)
            QCOMPARE(*resolved, "/tmp/morvane-open-x/" + path);
        else
            QVERIFY_THROWS_EXCEPTION(UnsafePathException, requirePathInsideRoot("/tmp/r", path));
    }

    void rootWithTrailingSlashOrDots()
    {
        // The root's own trailing slash must not be doubled in the result.
        QCOMPARE(resolveInsideRoot("/tmp/root/", "a/b.json"), QString("/tmp/root/a/b.json"));
        // Dots in the root are folded away, while the same dots in the path are refused, as the
        // next line shows.
        QCOMPARE(resolveInsideRoot("/tmp/other/../root", "a"), QString("/tmp/root/a"));
        QVERIFY(!resolveInsideRoot("/tmp/root", "..").has_value());
    }
};

MORVANE_TEST(TestSafePath)
#include "tst_safe_path.moc"
