/*
 * Replaces text in the open chapter in two steps: a worker collects the matches from copied block
 * texts into a plan, and the plan is then applied through the editor controller or, for a preview,
 * only described. The entry function checks the arguments, takes the copies, and starts a timer
 * and the worker. Both can answer the same promise, and a shared flag lets only the first answer
 * through. The timer also raises the stop flag that the worker polls between matches.
 */
#include "features/ai/application/regex_replace.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/editor/application/morvane_editor_controller.h"

#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>

namespace morvane::book_tools {
namespace {

// Applies when maxReplacements is not given. Exceeding it is then an error and nothing is
// replaced. The error text in answerFor names the same number, so change both together.
constexpr qint64 kDefaultLimit = 500;

// A range in the copied block text, with the end exclusive, and its finished replacement. The text
// is expanded in the worker, so applying needs no match object.
struct Hit
{
    qsizetype start;
    qsizetype end;
    QString expansion;
};

// A copy of one block taken before the search. Its text is also what apply compares with the live
// block to notice an edit.
struct BlockText
{
    QString id;
    QString text;
};

struct BlockHits
{
    BlockText block;
    QList<Hit> hits;
};

struct Plan
{
    QList<BlockHits> blocks;
    qint64 count = 0;
    // Set only when a match beyond the limit is found: three matches with a limit of 3 leave it
    // false, a fourth sets it.
    bool limitReached = false;
    bool stopped = false;
    QList<std::pair<QString, QString>> samples;
};

Plan planReplacements(const QRegularExpression &expression, const QList<BlockText> &blocks,
    const QString &replacement, qint64 limit, const std::atomic_bool &stop)
{
    Plan plan;
    const int groups = expression.captureCount();
    for (const BlockText &block : blocks) {
        BlockHits found { block, {} };
        QRegularExpressionMatchIterator matches = expression.globalMatch(block.text);
        while (matches.hasNext()) {
            // Checked before each match is taken. The partial plan is marked as stopped, and the
            // caller does not apply it.
            if (stop.load()) {
                plan.stopped = true;
                return plan;
            }
            const QRegularExpressionMatch match = matches.next();
            // A pattern such as "x*" also matches the empty string between letters. Those matches
            // are skipped and do not count towards the limit.
            if (match.capturedLength() == 0)
                continue;
            if (plan.count == limit) {
                plan.limitReached = true;
                break;
            }
            const QString expansion = expandReplacement(match, replacement, groups);
            found.hits.append(Hit { match.capturedStart(), match.capturedEnd(), expansion });
            if (plan.samples.size() < 5)
                plan.samples.append({ match.captured(), expansion });
            ++plan.count;
        }
        // Also reached after the limit has ended the inner loop, so the hits already found in this
        // block are kept.
        if (!found.hits.isEmpty())
            plan.blocks.append(found);
        if (plan.limitReached)
            break;
    }
    return plan;
}

Json samplesOf(const Plan &plan)
{
    Json samples = Json::array();
    for (const auto &[was, becomes] : plan.samples) {
        Json sample = Json::object();
        sample["was"] = text(was);
        sample["becomes"] = text(becomes);
        samples.push_back(std::move(sample));
    }
    return samples;
}

// Replaces last to first in each block, so that earlier offsets stay valid. A block the author
// changed while the matches were collected is left alone. The keyboard stays where the author
// has it: keys typed while the agent works must not land in the chapter.
qint64 apply(MorvaneEditorController &controller, const Plan &plan)
{
    // Counts only the replacements the controller accepted, so the number can be lower than the
    // plan's count when a block was skipped.
    qint64 replaced = 0;
    for (const BlockHits &block : plan.blocks) {
        // Blocks are found by id because their positions may have changed since the copy was
        // taken; a negative index means the block is gone.
        const qsizetype index = controller.indexOfBlock(block.block.id);
        if (index < 0 || controller.blockAt(index).text() != block.block.text)
            continue;
        for (auto hit = block.hits.crbegin(); hit != block.hits.crend(); ++hit) {
            if (controller.replaceTextRange(block.block.id, int(hit->start), int(hit->end),
                    hit->expansion, MorvaneEditorController::Keyboard::leave))
                ++replaced;
        }
    }
    return replaced;
}

JsonValue answerFor(const Plan &plan, bool preview, bool limitGiven, MorvaneEditorController *controller)
{
    // The default limit protects against a pattern that is too broad, so passing it is refused
    // before anything is applied. With an explicit limit, the first maxReplacements matches are
    // replaced and a note says the limit was reached.
    if (plan.limitReached && !limitGiven)
        return errorAnswer(QStringLiteral("Шаблон совпадает больше 500 раз — это почти наверняка ошибка. "
                                          "Сузьте pattern или передайте maxReplacements явно."));
    Json answer = Json::object();
    if (plan.count == 0) {
        answer["replacedCount"] = 0;
        answer["note"] = "Совпадений в открытой главе нет.";
        return answer;
    }
    if (preview) {
        answer["preview"] = true;
        answer["wouldReplace"] = plan.count;
    } else {
        // Only a real replacement needs the controller, which may have been destroyed while the
        // worker ran. A preview is answered from the plan alone.
        if (!controller)
            return errorAnswer(QStringLiteral("Глава недоступна."));
        answer["replacedCount"] = apply(*controller, plan);
    }
    answer["blocksAffected"] = plan.blocks.size();
    answer["samples"] = samplesOf(plan);
    if (plan.limitReached)
        answer["note"] = "Достигнут лимит maxReplacements.";
    return answer;
}

} // namespace

QString expandReplacement(const QRegularExpressionMatch &match, const QString &replacement, int groupCount)
{
    QString out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        const bool hasNext = i + 1 < replacement.size();
        // Both characters are consumed, so the dollar sign is not read again as the start of a
        // group: "\$1" gives "$1".
        if (c == u'\\' && hasNext && replacement[i + 1] == u'$') {
            out += u'$';
            ++i;
        } else if (c == u'$' && hasNext && replacement[i + 1] >= u'0' && replacement[i + 1] <= u'9') {
            const int group = replacement[i + 1].unicode() - u'0';
            // "$0" is the whole match. A digit above the group count adds nothing, and it is still
            // skipped below so that it does not appear in the text.
            if (group <= groupCount)
                out += match.captured(group);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QFuture<JsonValue> replaceInOpenChapter(
    const std::function<MorvaneEditorController *()> &controllerOf, const JsonValue &arguments,
    QObject *owner, std::chrono::milliseconds timeLimit)
{
    const std::optional<qint64> given = integerArgument(arguments, "maxReplacements");
    // A limit of nothing would be answered as a chapter without matches.
    if (given && *given < 1)
        return failWith(QStringLiteral("maxReplacements должен быть не меньше 1."));
    // Makes classes such as \w and \d follow Unicode, so that \w matches Cyrillic letters and not
    // only ASCII ones.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!boolArgument(arguments, "caseSensitive").value_or(true))
        options |= QRegularExpression::CaseInsensitiveOption;
    // Lets ^ and $ match at line breaks inside a block. Each block is searched separately, so ^
    // matches at a block's start even without it.
    if (boolArgument(arguments, "multiLine").value_or(false))
        options |= QRegularExpression::MultilineOption;
    const QRegularExpression expression(textArgument(arguments, "pattern").value_or(QString()), options);
    if (!expression.isValid())
        return failWith(QStringLiteral("Некорректное регулярное выражение: ") + expression.errorString());
    // The guarded pointer becomes null if the controller is destroyed during the search, which
    // answerFor tests before applying.
    QPointer<MorvaneEditorController> controller = controllerOf();
    if (!controller)
        return failWith(QStringLiteral("Глава недоступна."));

    QList<BlockText> blocks;
    // The texts are copied here, before the worker starts, so the worker never touches the
    // controller.
    for (const MorvaneBlock &block : controller->blocks())
        blocks.append(BlockText { block.id(), block.text() });
    const qint64 limit = given.value_or(kDefaultLimit);
    const QString replacement = textArgument(arguments, "replacement").value_or(QString());
    const bool preview = boolArgument(arguments, "preview").value_or(false);

    auto stop = std::make_shared<std::atomic_bool>(false);
    auto promise = std::make_shared<QPromise<JsonValue>>();
    promise->start();
    // A plain bool is enough because both answers are made on the owner's thread. The stop flag is
    // atomic because the worker reads it.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [promise, answered](JsonValue value) {
        if (std::exchange(*answered, true))
            return;
        promise->addResult(std::move(value));
        promise->finish();
    };
    // With owner as the context, the callback does not run once owner is destroyed. The timer is
    // not cancelled after a timely answer; its own answer is then dropped by the flag.
    QTimer::singleShot(timeLimit, owner, [answer, stop, timeLimit] {
        stop->store(true);
        answer(errorAnswer(QStringLiteral("Поиск по шаблону не уложился в %1 с и остановлен, текст не "
                                          "изменён. Упростите pattern.")
                .arg(timeLimit.count() / 1000.0)));
    });
    const QFuture<Plan> planned
        = runWorker(QStringLiteral("replace-text"), [expression, blocks, replacement, limit, stop] {
              return planReplacements(expression, blocks, replacement, limit, *stop);
          });
    // Taking the future and not its value lets result() rethrow an exception from the worker
    // inside the try block, where it becomes an error answer.
    deliveredTo(owner, planned).andThen([answer, preview, given, controller](QFuture<Plan> done) {
        try {
            const Plan plan = done.result();
            // Only the timer raises the stop flag, and it answers right after doing so, so a
            // stopped plan needs no answer here.
            if (!plan.stopped)
                answer(answerFor(plan, preview, given.has_value(), controller.data()));
        } catch (const std::exception &error) {
            answer(errorAnswer(QStringLiteral("Некорректное регулярное выражение: ")
                + QString::fromUtf8(error.what())));
        }
    });
    return promise->future();
}

} // namespace morvane::book_tools
