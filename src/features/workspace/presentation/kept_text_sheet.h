// The question asked when a book opens while a working folder of an earlier session, kept because
// its last save failed, holds newer text than the book: take that text back, let it go, or decide
// later (the folder then waits for the next opening).
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

class QWidget;

namespace morvane {

enum class KeptTextChoice { later, takeBack, discard };

QFuture<KeptTextChoice> askAboutKeptText(
    QWidget *context, const QString &bookTitle, const QDateTime &keptAt, const QString &folder);

} // namespace morvane
