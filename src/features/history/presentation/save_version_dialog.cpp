/*
 * Asks for a version's name and an optional comment in a sheet and hands both back through a
 * future; saving the version is left to the caller. The name field switches the save button on and
 * off, and a click closes the sheet with a list of two strings that the last step turns into a
 * SavedVersion.
 */
#include "features/history/presentation/save_version_dialog.h"

#include "core/base/delivered_to.h"
#include "core/text/white_space.h"
#include "core/ui/morvane_sheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kWidth = 500;

QString trimmed(const QString &text)
{
    return trimWhiteSpace(text).toString();
}

} // namespace

QFuture<std::optional<SavedVersion>> showSaveVersionDialog(QWidget *context)
{
    // Captures nothing, so it does not depend on this function's locals whenever the sheet calls
    // it.
    const auto build = [] {
        auto *form = new QWidget;
        auto *column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        auto *name = new QLineEdit;
        name->setObjectName(QStringLiteral("version-name"));
        name->setPlaceholderText(QStringLiteral("Первый законченный черновик"));
        auto *comment = new QLineEdit;
        comment->setObjectName(QStringLiteral("version-comment"));
        comment->setPlaceholderText(QStringLiteral("Например, до редакторской вычитки"));
        column->addWidget(new MorvaneSheetField(QStringLiteral("Название"), name));
        column->addWidget(new MorvaneSheetField(QStringLiteral("Комментарий — необязательно"), comment));

        MorvaneSheetActions::Inputs inputs;
        inputs.primaryLabel = QStringLiteral("Сохранить");
        inputs.primaryKey = QStringLiteral("confirm-save-version");
        // The name starts empty and textChanged fires only on a change, so the button has to begin
        // disabled.
        inputs.primaryEnabled = false;
        auto *actions = new MorvaneSheetActions(inputs);
        QObject::connect(name, &QLineEdit::textChanged, actions, [actions](const QString &text) {
            actions->setPrimaryEnabled(!trimmed(text).isEmpty());
        });
        QObject::connect(actions->primaryButton(), &QPushButton::clicked, actions,
                         [actions, name, comment] {
                             // The name is trimmed by the same rule that enables the button, so a
                             // name of spaces alone never closes the sheet.
                             const QString label = trimmed(name->text());
                             if (label.isEmpty())
                                 return;
                             // The order is name, then comment. A blank comment still takes its
                             // place as an empty string, which keeps the list at two items.
                             closeMorvaneSheet(actions,
                                               QVariant::fromValue(QStringList{
                                                   label, trimmed(comment->text())}));
                         });
        auto *sheet = new MorvaneSheet(QStringLiteral("Сохранить версию"),
                                       QStringLiteral("Точка, к которой можно вернуться. Текущий "
                                                      "текст не изменится."),
                                       form, actions);
        sheet->setObjectName(QStringLiteral("save-version-dialog"));
        return sheet;
    };
    return deliveredTo(context, showMorvaneSheet(context, build, kWidth))
        .andThen([](const QVariant &answer) -> std::optional<SavedVersion> {
            // A sheet closed without an answer gives an empty list here, so anything but two
            // strings means that no version was named.
            const QStringList parts = answer.toStringList();
            if (parts.size() != 2)
                return std::nullopt;
            return SavedVersion{parts.at(0), parts.at(1)};
        });
}

} // namespace morvane
