/*
 * Asks for confirmation before a chapter or a page is deleted and gives the answer as a future.
 * Both public confirmations only choose the texts and the key of the confirming button, then go
 * through confirmDeletion(), which shows a sheet with a red warning box. Nothing is deleted here:
 * the caller acts on the result.
 */
#include "features/workspace/presentation/navigation_deletion_sheets.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace morvane {
namespace {

constexpr int kSheetWidth = 440;

QWidget *warningBox(const QString &text)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("deletion-warning"));
    // The selector names the box, so its border and background do not spread to the labels inside
    // it.
    box->setStyleSheet(QStringLiteral(
        "#deletion-warning { background-color: rgba(179, 38, 30, 18); "
        "border: 1px solid rgba(179, 38, 30, 46); border-radius: 9px; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(morvaneIconPixmap(icons::kWarning, theme::kDanger, 17, box->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    // Rich text is used to set the line height, so the warning is escaped to keep characters such
    // as < from being read as markup.
    auto *label = new QLabel(QStringLiteral("<div style=\"line-height: 145%;\">%1</div>")
                                 .arg(text.toHtmlEscaped()));
    label->setObjectName(QStringLiteral("deletion-warning-text"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(theme::interfaceFont(11.5, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: #292824; background: transparent; border: none;"));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return box;
}

QFuture<bool> confirmDeletion(QWidget *context, const QString &title, const QString &description,
    const QString &warning, const QString &primaryLabel, const QString &primaryKey)
{
    // The texts are captured by value, so the builder stays valid even if it runs after this
    // function has returned.
    const auto build = [=] {
        auto *actions = confirmingSheetActions(primaryLabel, primaryKey, true);
        return new MorvaneSheet(title, description, warningBox(warning), actions);
    };
    // An invalid QVariant converts to false, so an empty answer counts as a refusal.
    return deliveredTo(context, showMorvaneSheet(context, build, kSheetWidth)).andThen([](const QVariant &answer) {
        return answer.toBool();
    });
}

} // namespace

QString chapterDeletionWarning(std::optional<int> pageCount)
{
    // An unknown count gets a wording without a number, and a single page gets the singular. Other
    // counts stand in brackets, so 3 gives "(3)" and the sentence needs no change of word endings.
    if (!pageCount)
        return QStringLiteral("Все страницы и весь текст главы будут удалены.");
    if (*pageCount == 1)
        return QStringLiteral("Страница и весь текст главы будут удалены.");
    return QStringLiteral("Все страницы главы (%1) и весь текст будут удалены.").arg(*pageCount);
}

QFuture<bool> confirmChapterDeletion(
    QWidget *context, std::optional<int> pageCount, const QString &title)
{
    return confirmDeletion(context, QStringLiteral("Удалить главу?"),
        QStringLiteral("«") + title + QStringLiteral("» будет удалена из структуры книги."),
        chapterDeletionWarning(pageCount), QStringLiteral("Удалить главу"),
        QStringLiteral("confirm-delete-chapter"));
}

QFuture<bool> confirmPageDeletion(QWidget *context, const QString &bookPage)
{
    return confirmDeletion(context, QStringLiteral("Удалить страницу?"),
        QStringLiteral("Страница %1 будет удалена из главы.").arg(bookPage),
        QStringLiteral("Весь текст и другие блоки этой страницы будут удалены."),
        QStringLiteral("Удалить страницу"), QStringLiteral("confirm-delete-page"));
}

} // namespace morvane
