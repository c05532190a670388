// Every chapter of the open book in outline order, for whoever needs the whole text (the page
// measurement, statistics, the characters' mentions): the open chapter as its editing controller
// holds it now, the others as the repository reads them, one after the other.
#pragma once

#include "core/model/morvane_document.h"
#include "features/project/domain/chapter_ref.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <utility>

class QObject;

namespace morvane {

class BookSession;
class ProjectRepository;

struct ChapterDocuments
{
    // (chapter id, chapter) in outline order, without the chapters that could not be read.
    QList<std::pair<QString, MorvaneDocument>> documents;
    // Each chapter that could not be read and the author's words for why.
    QList<std::pair<ChapterRef, QString>> unreadable;
};

// One unreadable chapter does not hide the others: it is listed and the reading goes on. Empty
// when the session is gone before the end. Continuations run on `context`'s thread.
QFuture<ChapterDocuments> loadChapterDocuments(BookSession &session,
                                               ProjectRepository &repository, QObject *context);

} // namespace morvane
