/*
 * Words a question about one kept text, shows it in a sheet and turns the answer into a
 * KeptTextChoice. The text helpers read only the KeptTextOffer, whose newer member switches the
 * wording from a plain find to a comparison with the text answered about before. The buttons close
 * the sheet with one of two string answers, and the continuation at the end of askAboutKeptText
 * maps them to choices. Nothing is restored or deleted here: acting on the choice is left to the
 * caller.
 */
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

// These are the sheet's answers, compared in the continuation below. They are separate from the
// button keys, so the two sets can change independently.
const QString kTakeBack = QStringLiteral("take-back");
const QString kDiscard = QStringLiteral("discard");

// " 5.03.2025 9:07", or nothing when the moment is not known.
QString atMoment(const QDateTime &moment)
{
    // The leading space is part of the result, so the sentences put their placeholder directly
    // after a word and an unknown moment leaves no stray gap.
    return moment.isValid() ? QStringLiteral(" ") + russianShortDateTime(moment.toLocalTime())
                            : QString();
}

QString titleOf(const KeptTextOffer &offer)
{
    return offer.newer ? QStringLiteral("Найден более старый несохранённый текст")
                       : QStringLiteral("Найден несохранённый текст");
}

QString descriptionOf(const KeptTextOffer &offer)
{
    const QString when = atMoment(offer.keptAt);
    if (!offer.newer) {
        // Both values go into a single arg call, which replaces the markers in one pass. A book
        // title that itself contains "%2" is therefore left as it is.
        return QStringLiteral("Книгу «%1» не удалось сохранить%2, и её последний текст остался "
                              "только в рабочей папке. Сейчас книга открыта без него.")
            .arg(offer.bookTitle, when);
    }
    // Gives "текста от 5.03.2025 9:07" when the newer text has a known moment and just "текста"
    // otherwise. The space after "от" comes from atMoment.
    const QString newerText = QStringLiteral("текста")
        + (offer.newer->keptAt.isValid() ? QStringLiteral(" от") + atMoment(offer.newer->keptAt)
                                         : QString());
    return (offer.newer->takenBack
            ? QStringLiteral("Этот текст книги «%1» остался после неудачного сохранения%2 — он "
                             "старше %3, который вы только что вернули в книгу.")
            : QStringLiteral("Этот текст книги «%1» остался после неудачного сохранения%2 — он "
                             "старше %3, который вы только что удалили."))
        .arg(offer.bookTitle, when, newerText);
}

QString explanationOf(const KeptTextOffer &offer)
{
    // Only a newer text that was taken back needs the special warning, since this older one would
    // replace it in the book. After a deletion the general wording still holds.
    QString text = offer.newer && offer.newer->takenBack
        ? QStringLiteral("«Вернуть текст» заменит этим более старым текстом тот, что вы только "
                         "что вернули; он останется только в истории страховочным снимком. "
                         "«Удалить» сотрёт эту папку вместе с её текстом.")
        : QStringLiteral("«Вернуть текст» заменит главы книги текстом из этой папки; то, что "
                         "книга содержит сейчас, останется в истории страховочным снимком. "
                         "«Удалить» сотрёт папку вместе с текстом.");
    // The count includes the text being asked about, so 1 adds nothing, while 3 adds the sentence
    // with the number 3 in it.
    if (offer.waiting > 1) {
        text += QStringLiteral(" Оставленных текстов у книги: %1. Этот — самый новый из них, об "
                               "остальных спросим следом.")
                    .arg(offer.waiting);
    }
    return text;
}

} // namespace

QFuture<KeptTextChoice> askAboutKeptText(QWidget *context, const KeptTextOffer &offer)
{
    // The builder holds its own copy of the offer, so it does not depend on how long the caller's
    // reference stays valid.
    const auto build = [offer] {
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto *explanation = theme::styledLabel(explanationOf(offer), theme::interfaceFont(13),
            theme::kSecondaryText, theme::LabelWrap::words);
        explanation->setObjectName(QStringLiteral("kept-text-explanation"));
        layout->addWidget(explanation);
        auto *where = theme::styledLabel(QDir::toNativeSeparators(offer.folder),
            theme::interfaceFont(11.5, QFont::Medium), theme::kSecondaryText,
            theme::LabelWrap::words);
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
        // With the button row as the connection's context, the handler goes away together with the
        // row it uses to close the sheet.
        QObject::connect(actions->primaryButton(), &QPushButton::clicked, actions,
            [actions] { closeMorvaneSheet(actions, kTakeBack); });
        // The delete button is looked up by its key as object name. If none is found, the sheet
        // still opens, but without a handler for deleting.
        if (auto *discard = actions->findChild<QPushButton *>(inputs.leadingKey)) {
            QObject::connect(discard, &QPushButton::clicked, actions,
                [actions] { closeMorvaneSheet(actions, kDiscard); });
        }
        auto *sheet = new MorvaneSheet(titleOf(offer), descriptionOf(offer), body, actions);
        sheet->setObjectName(QStringLiteral("kept-text-sheet"));
        return sheet;
    };
    // Only an exact match leads to taking back or discarding. Any other answer, an empty one
    // included, becomes later, so closing the sheet in some other way cannot be taken for consent
    // to delete.
    return deliveredTo(context, showMorvaneSheet(context, build, 480)).andThen([](const QVariant &answer) {
        if (answer.toString() == kTakeBack)
            return KeptTextChoice::takeBack;
        if (answer.toString() == kDiscard)
            return KeptTextChoice::discard;
        return KeptTextChoice::later;
    });
}

} // namespace morvane
