/*
 * Exercises the project key provider through its environment variable: with it unset, with a valid
 * hexadecimal key, and with malformed values that must raise ProjectKeyException. The variable
 * belongs to the whole process, so cleanup ties the tests together.
 */
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestPrototypeProjectKeyProvider : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so one key setting can't leak
    // into the next.
    void cleanup() { qunsetenv(PrototypeProjectKeyProvider::kEnvironmentVariable); }

    void defaultKeyWithoutTheSetting()
    {
        const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
        QCOMPARE(key.rawBytes().size(), ProjectKey::kSize);
        // A second provider instance must give the same key, so the default can't be random per
        // instance.
        QCOMPARE(PrototypeProjectKeyProvider().projectKey(), key);
    }

    void keyFromTheEnvironment()
    {
        // 32 bytes become 64 digits, "A5" repeated; upper case shows that letter case doesn't
        // matter.
        const QByteArray hex = QByteArray(32, '\xa5').toHex().toUpper();
        qputenv(PrototypeProjectKeyProvider::kEnvironmentVariable, hex);
        QCOMPARE(PrototypeProjectKeyProvider().projectKey().rawBytes(), QByteArray(32, '\xa5'));
    }

    void malformedSettingIsRefusedWithoutShowingIt_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("63 digits") << QString(63, '1');
        QTest::newRow("65 digits") << QString(65, '1');
        // Has the right length of 64, so only a check of the digits themselves can refuse it.
        QTest::newRow("not hexadecimal") << QString(63, '1') + "g";
        QTest::newRow("base64 of 32 bytes") << QString(QByteArray(32, 'z').toBase64());
    }

    void malformedSettingIsRefusedWithoutShowingIt()
    {
        QFETCH(QString, setting);
        qputenv(PrototypeProjectKeyProvider::kEnvironmentVariable, setting.toLatin1());
        try {
            PrototypeProjectKeyProvider().projectKey();
            QFAIL("a malformed key was accepted");
        } catch (const ProjectKeyException &e) {
            QVERIFY(e.message().contains("MORVANE_PROJECT_KEY"));
            // The setting may be a real key with a typo, so the error names the variable but must
            // not echo its value.
            QVERIFY(!e.message().contains(setting));
        }
    }
};

MORVANE_TEST(TestPrototypeProjectKeyProvider)
#include "tst_prototype_project_key_provider.moc"
