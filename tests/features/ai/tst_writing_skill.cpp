/*
 * Checks the literary skill text, the manifest of guides inside it and the tool that hands out one
 * guide by topic. The assembly runs first over a small made-up asset bundle, which pins the exact
 * text, and then over the shipped assets, which shows that they load. The tool runs through
 * answerOf with a lookup passed in, so its topic check needs no assets.
 */
#include "features/ai/application/writing_guide.h"
#include "features/ai/infrastructure/embedded_writing_skill.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;

namespace {

// Blocks in result() without running an event loop, which suits a lookup that returns a ready
// future. The run object stays alive until the answer has been read.
QString answerOf(const MorvaneTool &tool, const char *arguments)
{
    QObject run;
    const QFuture<JsonValue> answer = tool.execute(
        JsonValue(Json::parse(arguments)), ToolExecutionContext(QStringLiteral("run-1"), {}, &run));
    return QString::fromUtf8(answer.result().compactText());
}

} // namespace

class TestWritingSkill : public QObject
{
    Q_OBJECT

private slots:
    void skillIsWrappedAndListsTheGuides()
    {
        // Section 2 of "assets/agent_skills/morvane-refine-prose/SKILL.md" is the folder name, so
        // each body shows which path was asked for. The blank space around the body must be gone
        // from the result.
        const AssetBundle bundle = [](const QString &path) {
            return QStringLiteral("\n\n  ") + path.section(u'/', 2, 2) + QStringLiteral(" текст \n\n");
        };
        const QString skill = loadEmbeddedWritingSkill(bundle).result();
        QCOMPARE(skill,
            QStringLiteral("Embedded Morvane literary skill. Apply it alongside the operating contract.\n"
                           "Explicit author instructions and structured project facts always take\n"
                           "precedence.\n\n"
                           "<skill path=\"assets/agent_skills/morvane-writing-partner/SKILL.md\">\n"
                           "morvane-writing-partner текст\n</skill>\n\n"
                           "<skill path=\"assets/agent_skills/morvane-refine-prose/SKILL.md\">\n"
                           "morvane-refine-prose текст\n</skill>\n\n"
                           "<skill-references>\n")
                + WritingGuide::manifest() + QStringLiteral("\n</skill-references>"));

        // One line stands before the six guides, so index 1 is the first guide and index 6 the
        // last.
        const QStringList manifest = WritingGuide::manifest().split(u'\n');
        QCOMPARE(manifest.size(), 7);
        QCOMPARE(manifest[1], QStringLiteral("- prose-craft: Writing new or replacement prose: rhythm, image, voice, dialogue, concrete language."));
        QCOMPARE(manifest[6].section(u':', 0, 0), QStringLiteral("- diagnostic-patterns"));
    }

    void shippedAssetsLoad()
    {
        const QString skill = loadEmbeddedWritingSkill().result();
        QVERIFY(skill.contains(QStringLiteral("<skill path=\"assets/agent_skills/morvane-refine-prose/SKILL.md\">\n#")));
        QCOMPARE(loadEmbeddedWritingSkill().result(), skill);
        for (const QString &topic : WritingGuide::topicIds()) {
            const QString guide = loadEmbeddedWritingGuide(topic).result();
            // The length catches an empty or cut-off guide, and the topic is printed to tell which
            // one failed.
            QVERIFY2(guide.size() > 1000 && guide == guide.trimmed(), qPrintable(topic));
        }
        // Topic ids are case-sensitive: "planning" is known, while "Planning" fails the future.
        QCOMPARE(test::failureMessage(loadEmbeddedWritingGuide(QStringLiteral("Planning"))),
            QStringLiteral("Unknown writing guide"));
    }

    void guideToolChecksTheTopic_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("answer");
        // A refusal is an ordinary JSON answer, not a failed future, and it names the topics that
        // would work.
        const QString refused = QStringLiteral(
            R"({"error":"Нет такой справки. Доступны: prose-craft, planning, review, simulation, continuity-and-memory, diagnostic-patterns."})");
        QTest::newRow("capital letter") << QStringLiteral(R"({"topic":"Planning"})") << refused;
        QTest::newRow("not text") << QStringLiteral(R"({"topic":3})") << refused;
        QTest::newRow("known") << QStringLiteral(R"({"topic":"review"})")
                               << QStringLiteral(R"({"topic":"review","guide":"Разбор"})");
    }
    void guideToolChecksTheTopic()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, answer);
        // Topics other than "review" get an empty guide here, so the refusal text cannot come from
        // the lookup.
        const WritingGuideTool tool([](const QString &topic) {
            return QtFuture::makeReadyFuture(topic == QLatin1String("review") ? QStringLiteral("Разбор") : QString());
        });
        // The temporary byte array lives until the whole expression ends, so the pointer stays
        // valid during the call.
        QCOMPARE(answerOf(tool, arguments.toUtf8().constData()), answer);
    }
};

MORVANE_TEST(TestWritingSkill)
#include "tst_writing_skill.moc"
