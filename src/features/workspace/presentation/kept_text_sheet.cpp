#include "features/workspace/presentation/kept_text_sheet.h"

#include "core/base/delivered_to.h"
#include "core/text/russian_dates.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

const QString kTakeBack = QStringLiteral("take-back");
const QString kDiscard = QStringLiteral("discard");

} // namespace

QFuture<KeptTextChoice> askAboutKeptText(
    QWidget *context, const QString &bookTitle, const QDateTime &keptAt, const QString &folder)
{
    const auto build = [=] {
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(theme::styledLabel(
            QStringLiteral("«Вернуть текст» заменит главы книги текстом из этой папки; то, что "
                           "книга содержит сейчас, останется в истории страховочным снимком. "
                           "«Удалить» сотрёт папку вместе с текстом."),
            theme::interfaceFont(13), theme::kSecondaryText, theme::LabelWrap::words));
        auto *where = theme::styledLabel(QDir::toNativeSeparators(folder),
            theme::interfaceFont(11.5, QFont::Medium), theme::kSecondaryText, theme::LabelWrap::words);
        where->setObjectName(QStringLiteral("kept-text-folder"));
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(where);

        MorvaneSheetActions::Inputs inputs;
        inputs.primaryLabel = QStringLiteral("Вернуть текст");
        inputs.primaryKey = QStringLiteral("take-back-kept-text");
        inputs.secondaryLabel = QStringLiteral("Позже");
        inputs.leadingLabel = QStringLiteral("Удалить");
        inputs.leadingKey = QStringLiteral("discard-kept-text");
        auto *actions = new MorvaneSheetActions(inputs);
        QObject::connect(actions->primaryButton(), &QPushButton::clicked, actions,
            [actions] { closeMorvaneSheet(actions, kTakeBack); });
        if (auto *discard = actions->findChild<QPushButton *>(inputs.leadingKey)) {
            QObject::connect(discard, &QPushButton::clicked, actions,
                [actions] { closeMorvaneSheet(actions, kDiscard); });
        }
        const QString when = keptAt.isValid()
            ? QStringLiteral(" ") + russianShortDateTime(keptAt.toLocalTime())
            : QString();
        auto *sheet = new MorvaneSheet(QStringLiteral("Найден несохранённый текст"),
            QStringLiteral("Книгу «%1» не удалось сохранить%2, и её последний текст остался "
                           "только в рабочей папке. Сейчас книга открыта без него.")
                .arg(bookTitle, when),
            body, actions);
        sheet->setObjectName(QStringLiteral("kept-text-sheet"));
        return sheet;
    };
    return deliveredTo(context, showMorvaneSheet(context, build, 480)).andThen([](const QVariant &answer) {
        if (answer.toString() == kTakeBack)
            return KeptTextChoice::takeBack;
        if (answer.toString() == kDiscard)
            return KeptTextChoice::discard;
        return KeptTextChoice::later;
    });
}

} // namespace morvane
