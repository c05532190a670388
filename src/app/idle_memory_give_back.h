// Gives a closed book's freed memory back to the system once the author has left the launcher
// alone for a while. Right after a close the author often opens a book again, which would then pay
// for every page of its memory once more; and while the pages go back the heap is locked, so that
// a click on the launcher meanwhile waits for its frame. A pause with no input is the moment
// least likely to hold anyone up.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace morvane {

class IdleMemoryGiveBack : public QObject
{
    Q_OBJECT

public:
    // `nothingNeedsIt` tells, once the quiet has lasted, whether the freed memory is still of use to
    // nobody: no book is open or being opened, which would take it up again.
    IdleMemoryGiveBack(std::function<bool()> nothingNeedsIt, std::chrono::milliseconds quiet,
        QObject *parent = nullptr);
    ~IdleMemoryGiveBack() override;

    // A book has closed: its memory goes back after `quiet` with no key, click, wheel or pointer
    // move in the program, unless a book is opened first (then that book takes it up).
    void bookClosed();
    // A long work in the open book has ended (a Word import, which held the document it read, the
    // chapter's file and the book's file in buffers of tens of megabytes): what it freed goes
    // back in the same way, the book open or not.
    void workEnded();

signals:
    // After bookClosed(): the memory has gone back (`givenBack`), or a book was opened first.
    void settled(bool givenBack);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void waitForQuiet();
    void quietLasted();
    void stopWatching();

    std::function<bool()> m_nothingNeedsIt;
    QTimer m_quiet;
    bool m_watching = false;
    // Since the last time memory went back, a work ended: the book open then needs none of it.
    bool m_workEnded = false;
};

} // namespace morvane
