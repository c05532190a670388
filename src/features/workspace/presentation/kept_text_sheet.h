// The question asked when a book opens while a working folder of an earlier session, kept because
// its last save failed, holds newer text than the book: take that text back, let it go, or decide
// later (the folder then waits for the next opening). A book may have several, asked about newest
// first; each says how old it is, and one asked about after a newer one was taken back or deleted
// says that it is older than that one, and what taking it back would replace.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace morvane {

enum class KeptTextChoice { later, takeBack, discard };

struct KeptTextOffer
{
    QString bookTitle;
    QString folder;
    // When its last save failed; invalid when not known.
    QDateTime keptAt;
    // The book's kept folders still waiting, this one among them.
    int waiting = 1;
    // The newer kept text of the book the author answered about just before.
    struct Newer
    {
        QDateTime keptAt;
        // Else it was deleted.
        bool takenBack = false;
    };
    std::optional<Newer> newer;
};

QFuture<KeptTextChoice> askAboutKeptText(QWidget *context, const KeptTextOffer &offer);

} // namespace morvane
