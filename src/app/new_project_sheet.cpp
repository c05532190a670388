/*
 * Asks for a title and an author in a modal-style sheet and turns the sheet's untyped result into
 * optional details. The form is built by a lambda handed to the sheet host; the confirm button
 * closes the sheet with a list of two strings, and the continuation at the end unpacks that list.
 * The two ends must agree on the order: title, then author.
 */
#include "app/new_project_sheet.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_sheet.h"

#include <QPushButton>
#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

namespace morvane {

QFuture<std::optional<NewProjectDetails>> showNewProjectSheet(QWidget *context,
                                                              const NewProjectDetails &initial)
{
    // Captures a copy, so building the form does not depend on the caller's reference still being
    // alive.
    const auto build = [initial] {
        auto *form = new QWidget;
        auto *column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        auto *title = new QLineEdit(initial.title);
        title->setObjectName(QStringLiteral("project-title-field"));
        auto *author = new QLineEdit(initial.author);
        author->setObjectName(QStringLiteral("project-author-field"));
        column->addWidget(new MorvaneSheetField(QStringLiteral("Название"), title));
        column->addWidget(new MorvaneSheetField(QStringLiteral("Автор"), author));

        MorvaneSheetActions::Inputs inputs;
        inputs.primaryLabel = QStringLiteral("Выбрать место");
        inputs.primaryKey = QStringLiteral("create-project-button");
        auto *actions = new MorvaneSheetActions(inputs);
        QObject::connect(actions->primaryButton(), &QPushButton::clicked, actions,
                         [title, author] {
                             // Trimmed before the test, so a title of spaces counts as empty and
                             // the click is ignored. The author may be left blank.
                             const QString trimmed = title->text().trimmed();
                             if (trimmed.isEmpty())
                                 return;
                             closeMorvaneSheet(title, QStringList{trimmed,
                                                                  author->text().trimmed()});
                         });
        auto *sheet = new MorvaneSheet(QStringLiteral("Новый проект"),
                                       QStringLiteral("После подтверждения выберите место для "
                                                      "файла .mrv."),
                                       form, actions);
        // The suggested title is selected, so typing replaces it at once.
        title->setFocus();
        title->selectAll();
        return sheet;
    };
    // Must precede context->window() below; without a widget to show over, the answer is the same
    // as a dismissal.
    if (!context)
        return QtFuture::makeReadyFuture(std::optional<NewProjectDetails>());
    return deliveredTo(context->window(), showMorvaneSheet(context, build))
        .andThen([](const QVariant &value) {
            const QStringList fields = value.toStringList();
            // Anything but the pair sent by the confirm button means no details; an invalid
            // QVariant, for instance, converts to a list of size 0.
            if (fields.size() != 2)
                return std::optional<NewProjectDetails>();
            return std::optional<NewProjectDetails>(NewProjectDetails { fields[0], fields[1] });
        });
}

} // namespace morvane
