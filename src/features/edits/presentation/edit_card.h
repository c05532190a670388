// The card of one pending edit proposal, opened at its place in the text: what the proposal
// changes, why, and the author's choice to accept or reject it.
#pragma once

#include "features/edits/domain/book_edit.h"

#include <QFuture>
#include <QPoint>
#include <QWidget>

#include <optional>

namespace morvane {

enum class EditCardOutcome { accepted, rejected };

class EditCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 340;

    explicit EditCard(const BookEdit &edit, QWidget *parent = nullptr);

    // "Добавление", "Замена", "Удаление", "Новый текст".
    static QString kindLabel(BookEditKind kind);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Opens the card at `anchor` (global); none when it was dismissed without a choice.
QFuture<std::optional<EditCardOutcome>> showEditCard(QWidget *context, const BookEdit &edit,
                                                     QPoint anchor);

} // namespace morvane
