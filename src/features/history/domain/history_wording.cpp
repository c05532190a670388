/*
 * Builds the Russian phrases that describe edits: chips, tooltips, summaries, shares of changed
 * text and notices shown for a revert. The functions keep no state and work from plain counts or
 * from an edit set or group; number agreement is left to russianPlural and russianCount.
 * isWholesaleRewrite is the exception, giving a yes or no instead of a text.
 */
#include "features/history/domain/history_wording.h"

#include "features/project/domain/chapter_unreadable.h"

#include "core/text/russian_plural.h"
#include "features/history/domain/manuscript_edit_set.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace morvane::history_wording {
namespace {

// Chapters of fewer blocks are always worth reading edit by edit.
constexpr int kWholesaleMinimumBlocks = 8;
// The share must be exceeded, not just reached: of 10 blocks, 4 changed ones are not a wholesale
// rewrite and 5 are.
constexpr double kWholesaleShare = 0.4;

QString counted(int n)
{
    return QString::number(n) + QLatin1Char(' ') + wordForm(n);
}

} // namespace

QString wordForm(qint64 n)
{
    return russianPlural(n, QStringLiteral("слово"), QStringLiteral("слова"),
                         QStringLiteral("слов"));
}

QString addedChip(int n)
{
    return QStringLiteral("+") + QString::number(n);
}

QString removedChip(int n)
{
    // Uses the minus sign U+2212 rather than the keyboard hyphen, so code that looks for "-" will
    // not find it.
    return QStringLiteral("\u2212") + QString::number(n);
}

QString addedTooltip(int n)
{
    return QStringLiteral("Добавлено ") + counted(n);
}

QString removedTooltip(int n)
{
    return QStringLiteral("Удалено ") + counted(n);
}

QString wordSummary(int added, int removed)
{
    QStringList parts;
    if (added > 0)
        parts.append(QStringLiteral("Добавлено ") + counted(added));
    if (removed > 0)
        parts.append(QStringLiteral("удалено ") + counted(removed));
    if (parts.isEmpty())
        return QStringLiteral("Количество слов не изменилось");
    return parts.join(QStringLiteral(" · "));
}

QString savedSummary(int added, int removed)
{
    // A count of zero leaves its part out, so 12 added and 3 removed give "Сохранено · +12 слов,
    // −3 слова", while 12 and 0 give only the first part.
    QStringList parts;
    if (added > 0)
        parts.append(addedChip(added) + QLatin1Char(' ') + wordForm(added));
    if (removed > 0)
        parts.append(removedChip(removed) + QLatin1Char(' ') + wordForm(removed));
    if (parts.isEmpty())
        return QStringLiteral("Сохранено · без изменений");
    return QStringLiteral("Сохранено · ") + parts.join(QStringLiteral(", "));
}

int fragmentCount(const ManuscriptEditGroup &group)
{
    return int(group.edits().size());
}

QString fragmentsSummary(const QList<ManuscriptEditSet> &sets)
{
    // Counts single edits, not groups: two groups of 3 and 1 edits make 4 fragments. The number of
    // texts is the number of sets, including those without groups.
    int fragments = 0;
    for (const ManuscriptEditSet &set : sets) {
        for (const ManuscriptEditGroup &group : set.groups())
            fragments += fragmentCount(group);
    }
    const int texts = int(sets.size());
    // After "в" the noun stands in the prepositional case, where the forms for few and many
    // coincide; that is why "текстах" is passed twice.
    return russianCount(fragments, QStringLiteral("изменённый фрагмент"),
               QStringLiteral("изменённых фрагмента"), QStringLiteral("изменённых фрагментов"))
        + QStringLiteral(" в ")
        + russianCount(
            texts, QStringLiteral("тексте"), QStringLiteral("текстах"), QStringLiteral("текстах"));
}

int changedPercent(int changed, int total)
{
    // Keeps the division from a zero total. Halves round away from zero, so 1 of 8 is 12.5 and
    // gives 13.
    if (total <= 0)
        return 0;
    return int(std::lround(100.0 * changed / total));
}

QString changedTextShare(const ManuscriptEditSet &set)
{
    // Takes the larger count instead of the sum, so a replaced word is not counted twice. With a
    // word count of 100, 10 added and 10 removed, 90 words are shared and the share is 10 / (90 +
    // 10), or 10%.
    const qint64 changed = std::max(set.wordsAdded(), set.wordsRemoved());
    const qint64 shared = std::max(qint64(set.wordCount()) - set.wordsAdded(), qint64(0));
    if (changed == 0)
        return QStringLiteral("0%");
    const double share = 100.0 * double(changed) / double(shared + changed);
    // Below half a percent rounding would give 0%, which is kept for no changed words at all: 2
    // words added in a text of 1000 make 0.2%.
    if (share < 0.5)
        return QStringLiteral("меньше 1%");
    const qint64 rounded = std::llround(share);
    // 100% is reserved for texts that share no words. With 399 of 400 words added, 99.75 rounds to
    // 100 and is capped at 99.
    return QString::number(shared > 0 ? std::min<qint64>(rounded, 99) : rounded) + u'%';
}

bool isWholesaleRewrite(const ManuscriptEditSet &set)
{
    // The minimum is tested first, which also keeps the division from a block count of zero.
    return set.blockCount() >= kWholesaleMinimumBlocks
        && double(set.changedBlockCount()) / set.blockCount() > kWholesaleShare;
}

QString revertNotice(const ManuscriptEditGroup &group)
{
    const int n = fragmentCount(group);
    const std::optional<ManuscriptEditKind> kind = group.kind();
    // Without a single kind for the group, one sentence covers added, rewritten and removed
    // fragments alike and names no number.
    if (!kind)
        return QStringLiteral("Добавленные фрагменты исчезнут, а изменённые и удалённые вернутся "
                              "к прежнему виду.");
    // One edit has a text of its own; larger groups agree with their number (21 фрагмент).
    switch (*kind) {
    case ManuscriptEditKind::added:
        // russianPlural only picks the pattern for the number; arg then fills in %1. The text for
        // one edit has no %1 and stays outside that call.
        return n == 1 ? QStringLiteral("Добавленный фрагмент будет удалён.")
                      : russianPlural(n, QStringLiteral("%1 добавленный фрагмент будет удалён."),
                          QStringLiteral("%1 добавленных фрагмента будут удалены."),
                          QStringLiteral("%1 добавленных фрагментов будут удалены."))
                            .arg(n);
    case ManuscriptEditKind::removed:
        return n == 1
            ? QStringLiteral("Удалённый фрагмент снова появится в тексте.")
            : russianPlural(n, QStringLiteral("%1 удалённый фрагмент снова появится в тексте."),
                QStringLiteral("%1 удалённых фрагмента снова появятся в тексте."),
                QStringLiteral("%1 удалённых фрагментов снова появятся в тексте."))
                  .arg(n);
    case ManuscriptEditKind::rewritten:
        // Leaves the switch for the return below, where a kind without a case of its own would end
        // up as well.
        break;
    }
    return n == 1
        ? QStringLiteral("Этот фрагмент вернётся к прежней формулировке.")
        : russianPlural(n, QStringLiteral("%1 фрагмент вернётся к прежним формулировкам."),
            QStringLiteral("%1 фрагмента вернутся к прежним формулировкам."),
            QStringLiteral("%1 фрагментов вернутся к прежним формулировкам."))
              .arg(n);
}

QString noReadableText(const QString &title)
{
    // A blank title or the untitled placeholder is not quoted; the sentence then speaks of "this
    // chapter" instead.
    if (title.trimmed().isEmpty() || title == untitledChapterTitle())
        return QStringLiteral("В истории нет ни одного читаемого текста этой главы.");
    return QStringLiteral("В истории нет ни одного читаемого текста главы «%1».").arg(title);
}

QString onlyWholeTextBack()
{
    return QStringLiteral("Главу сейчас не удаётся прочитать: вернуть можно только весь её текст.");
}

} // namespace morvane::history_wording
