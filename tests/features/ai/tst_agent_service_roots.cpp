/*
 * Checks which model service addresses are accepted, how a path is added to a service root, and
 * that a refused environment setting is reported by its variable name. The last test goes through
 * createConfiguredAiRuntime, so it shows that the address check is applied when a runtime is
 * created.
 */
#include "core/base/morvane_exception.h"
#include "features/ai/infrastructure/agent_service_roots.h"
#include "features/ai/infrastructure/configured_ai_runtime.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestAgentServiceRoots : public QObject
{
    Q_OBJECT

private slots:
    void acceptedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.deepseek.com" << true;
        QTest::newRow("https with port") << "https://ngw.devices.sberbank.ru:9443/api/v2/oauth" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/v1" << true;
        QTest::newRow("http localhost") << "http://localhost:8080" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]:8080" << true;
        QTest::newRow("plain http elsewhere") << "http://api.deepseek.com" << false;
        // The host merely begins with the loopback address, so comparing prefixes would wrongly
        // accept it.
        QTest::newRow("http to a lookalike") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("credentials in the address") << "https://user:pw@api.deepseek.com" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "https://" << false;
    }
    void acceptedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(isAcceptedServiceUrl(QUrl(url)), accepted);
    }

    void pathsAreJoined()
    {
        // The root keeps its own /api path and the slashes are not doubled. QUrl::resolved would
        // not do here: a path with a leading slash replaces the root's path.
        QCOMPARE(serviceUrl(QUrl("https://h/api/"), "/v1/chat/completions"),
            QUrl("https://h/api/v1/chat/completions"));
        QCOMPARE(serviceUrl(QUrl("https://h"), "/chat/completions"), QUrl("https://h/chat/completions"));
    }

    void aRefusedSettingIsNamed()
    {
        qputenv("MORVANE_DEEPSEEK_API_ROOT", "http://api.deepseek.com");
        try {
            createConfiguredAiRuntime({ "deepseek", "k", false });
            QFAIL("the plain http address was accepted");
        } catch (const MorvaneException &error) {
            QVERIFY(error.message().contains("MORVANE_DEEPSEEK_API_ROOT"));
        }
        // The environment belongs to the whole process, so the variable is removed before the
        // checks below and before other tests.
        qunsetenv("MORVANE_DEEPSEEK_API_ROOT");
        QVERIFY(createConfiguredAiRuntime({ "gigachat", "k", false }));
        QCOMPARE(AgentServiceRoots::fromEnvironment().gigaChatAuthUrl,
            QUrl("https://ngw.devices.sberbank.ru:9443/api/v2/oauth"));
    }
};

MORVANE_TEST(TestAgentServiceRoots)
#include "tst_agent_service_roots.moc"
