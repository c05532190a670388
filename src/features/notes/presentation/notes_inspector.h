// The notes section of the side panel: every note of the book, oldest first, with its quote, text
// and where it belongs; a new personal note from the header. It follows the notes as they change
// and reports the author's choices through its callbacks.
#pragma once

#include "features/notes/domain/book_note.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace morvane {

class BookNotes;
class MorvanePanelHeader;

class NotesInspector : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        // Must outlive the panel.
        BookNotes *notes = nullptr;
        // The title of a chapter of the outline, "Глава" for one it lacks.
        std::function<QString(const QString &chapterId)> chapterTitle;
        // The page of the note's mark in the open chapter, when known.
        std::function<std::optional<int>(const BookNote &note)> pageOf;
        std::function<void()> onCreate;
        std::function<void(const BookNote &note)> onOpen;
        std::function<void(const BookNote &note)> onDelete;
    };

    explicit NotesInspector(Inputs inputs, QWidget *parent = nullptr);

    // Builds the list again (the page of a note may have moved).
    void refresh();

private:
    Inputs m_inputs;
    MorvanePanelHeader *m_header;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
};

// The line under a note in the list: "Личная · 5 марта", or the chapter, the page when known
// ("стр. 3") and the date, joined by " · ".
QString noteCellMeta(const BookNote &note, const QString &chapterTitle, std::optional<int> page);

} // namespace morvane
