/*
 * Asks in a sheet whether to quit with the last edits left only in the working folder, and turns
 * the sheet's answer into a future bool. The sheet is described by a builder that is handed over
 * together with the context widget.
 */
#include "app/quit_without_saving_sheet.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace morvane {

QFuture<bool> confirmQuitWithoutSaving(QWidget *context, const QString &reason,
    const QString &workingFolder)
{
    // Captured by value: the builder holds its own copies of both strings, whatever becomes of the
    // caller's.
    const auto build = [=] {
        auto *actions = confirmingSheetActions(
            QStringLiteral("Выйти без сохранения"), QStringLiteral("confirm-quit-unsaved"), true);
        auto *where = new QLabel(
            QStringLiteral("Последние правки останутся только в рабочей папке «%1». Чтобы они "
                           "попали в книгу, устраните причину и закройте окно ещё раз.")
                .arg(QDir::toNativeSeparators(workingFolder)));
        where->setObjectName(QStringLiteral("quit-unsaved-folder"));
        where->setTextFormat(Qt::PlainText);
        where->setWordWrap(true);
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        where->setFont(theme::interfaceFont(11.5, QFont::Medium));
        return new MorvaneSheet(QStringLiteral("Выйти без сохранения?"), reason, where, actions);
    };
    // Without a widget there is nowhere to ask, so the answer is no, already finished.
    if (!context)
        return QtFuture::makeReadyFuture(false);
    return deliveredTo(context->window(), showMorvaneSheet(context, build))
        .andThen([](const QVariant &answer) { return answer.toBool(); });
}

} // namespace morvane
