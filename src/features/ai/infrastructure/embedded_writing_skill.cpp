/*
 * Builds the writing skill text and the reference guides from compiled-in resources, or from a
 * bundle the caller passes. Both loaders do their work before they return: the text or the
 * exception becomes an Outcome, and futureOf() turns that into a finished future, so a failure
 * shows up there and is not thrown at the caller. What comes from the program's own resources is
 * kept in function statics, what comes from a bundle is not.
 */
#include "features/ai/infrastructure/embedded_writing_skill.h"

#include "core/base/morvane_exception.h"
#include "features/ai/application/writing_guide.h"
#include "features/ai/domain/morvane_tool.h"

#include <QFile>
#include <QHash>
#include <QPromise>
#include <QStringList>

#include <exception>
#include <variant>

// The resources live in a static library; naming them keeps the linker from dropping them.
static void initAgentSkillResources()
{
    // The macro does not work inside a namespace, which is why this function stands outside
    // morvane.
    Q_INIT_RESOURCE(agent_skills);
}

namespace morvane {
namespace {

const QStringList &skillPaths()
{
    static const QStringList paths {
        QStringLiteral("assets/agent_skills/morvane-writing-partner/SKILL.md"),
        QStringLiteral("assets/agent_skills/morvane-refine-prose/SKILL.md"),
    };
    return paths;
}

QString guidePath(const QString &topicId)
{
    // The one topic stored under the refine-prose skill; other ids resolve to the writing-partner
    // folder.
    if (topicId == QLatin1String("diagnostic-patterns"))
        return QStringLiteral("assets/agent_skills/morvane-refine-prose/references/") + topicId
            + QStringLiteral(".md");
    return QStringLiteral("assets/agent_skills/morvane-writing-partner/references/") + topicId
        + QStringLiteral(".md");
}

using Outcome = std::variant<QString, std::exception_ptr>;

Outcome attempt(const std::function<QString()> &work)
{
    // Catches everything, so that a failure can be stored and handed out again like a text.
    try {
        return work();
    } catch (...) {
        return std::current_exception();
    }
}

QFuture<QString> futureOf(const Outcome &outcome)
{
    if (const QString *text = std::get_if<QString>(&outcome))
        return QtFuture::makeReadyFuture(*text);
    // A promise takes a result only between start() and finish(). The future shares its state and
    // outlives this local.
    QPromise<QString> promise;
    promise.start();
    promise.setException(std::get<std::exception_ptr>(outcome));
    promise.finish();
    return promise.future();
}

QString assembleSkill(const AssetBundle &bundle)
{
    QStringList wrapped;
    for (const QString &path : skillPaths())
        wrapped.append(QStringLiteral("<skill path=\"") + path + QStringLiteral("\">\n")
            + bundle(path).trimmed() + QStringLiteral("\n</skill>"));
    const QString header = QStringLiteral(
        "Embedded Morvane literary skill. Apply it alongside the operating contract.\n"
        "Explicit author instructions and structured project facts always take\n"
        "precedence.\n\n");
    return (header + wrapped.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n<skill-references>\n")
        + WritingGuide::manifest() + QStringLiteral("\n</skill-references>\n"))
        .trimmed();
}

} // namespace

QString readRootAsset(const QString &assetPath)
{
    initAgentSkillResources();
    QFile file(QStringLiteral(":/") + assetPath);
    if (!file.open(QIODevice::ReadOnly))
        throw MorvaneException(QStringLiteral("Не удалось прочитать ресурс «%1».").arg(assetPath));
    return QString::fromUtf8(file.readAll());
}

QFuture<QString> loadEmbeddedWritingSkill(const std::optional<AssetBundle> &bundle)
{
    if (bundle)
        return futureOf(attempt([&] { return assembleSkill(*bundle); }));
    // attempt() does not throw, so the static counts as initialised even after a failure and the
    // read is not tried again.
    static const Outcome kept = attempt([] { return assembleSkill(&readRootAsset); });
    return futureOf(kept);
}

QFuture<QString> loadEmbeddedWritingGuide(const QString &topicId, const std::optional<AssetBundle> &bundle)
{
    // Checked before a path is built from the id, so only listed topics reach the bundle.
    if (!WritingGuide::topicIds().contains(topicId))
        return futureOf(std::make_exception_ptr(ToolArgumentError(QStringLiteral("Unknown writing guide"))));
    const auto load = [&](const AssetBundle &from) {
        return attempt([&] { return from(guidePath(topicId)).trimmed(); });
    };
    if (bundle)
        return futureOf(load(*bundle));
    // Failures are stored under their topic too. The hash has no lock, so calls without a bundle
    // belong on one thread.
    static QHash<QString, Outcome> kept;
    auto found = kept.find(topicId);
    if (found == kept.end())
        found = kept.insert(topicId, load(&readRootAsset));
    return futureOf(*found);
}

} // namespace morvane
