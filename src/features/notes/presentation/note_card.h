// The card that opens over the manuscript when the author attaches a note to selected text: the
// quote, a field for the note, "Удалить", "Отмена" and "Сохранить". It only reports what the
// author chose.
#pragma once

#include <QFuture>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

class QPlainTextEdit;

namespace morvane {

inline constexpr int kNoteCardWidth = 320;

// The trimmed text of a note to save.
struct NoteSaved
{
    QString text;
    bool operator==(const NoteSaved &) const = default;
};
// The note is to go, and its mark with it.
struct NoteDeleted
{
    bool operator==(const NoteDeleted &) const = default;
};
using NoteCardOutcome = std::variant<NoteSaved, NoteDeleted>;

class NoteCard : public QWidget
{
    Q_OBJECT

public:
    explicit NoteCard(const QString &quote, QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return m_field; }

signals:
    // Saved only with a text that is not blank (the card stays open otherwise), or deleted.
    void finished(const NoteCardOutcome &outcome);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void save();
    void fitField();

    QPlainTextEdit *m_field;
};

// Opens the card at `globalPosition` over `context`'s window; none when it was cancelled or
// dismissed.
QFuture<std::optional<NoteCardOutcome>> showNoteCard(
    QWidget *context, QPoint globalPosition, const QString &quote);

} // namespace morvane
