// How far a Word import has gone: its worker adds what it has read as it reads, and the window
// asks for the share done a few times a second; then, as the chapter read is added to the book,
// how far that has gone. The counters are the one thing the threads share, each written by the
// worker alone, so that the worker never waits on the window nor the window on the worker.
#pragma once

#include "core/base/work_progress.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>

namespace morvane {

class WordImportProgress
{
public:
    // What a byte of the archive costs the reading of the document (inflated to some twenty
    // bytes of markup, each scanned and read) against a byte read from the disk: nine times as
    // much, in the heaviest and the lightest markup alike.
    static constexpr qint64 kPartsWeight = 9;

    // The picked file's size once it is known, and its bytes as they are read from the disk.
    void fileSized(qint64 bytes) { m_fileBytes.store(bytes, std::memory_order_relaxed); }
    void fileRead(qint64 bytes) { m_fileRead.fetch_add(bytes, std::memory_order_relaxed); }
    // What the parts that hold the text take in the archive, once the archive is open, and
    // those bytes as they are inflated and read: what reading the document costs goes with them.
    void partsSized(qint64 bytes) { m_partsBytes.store(bytes, std::memory_order_relaxed); }
    void partsRead(qint64 bytes) { m_partsRead.fetch_add(bytes, std::memory_order_relaxed); }

    // The share done, in whole percent: reading the file from the disk, and reading the
    // document out of it at kPartsWeight a byte of its parts (the parts taken to be the whole
    // file until the archive tells). Below 100 until the import has ended.
    int percent() const
    {
        const qint64 file = m_fileBytes.load(std::memory_order_relaxed);
        const qint64 partsKnown = m_partsBytes.load(std::memory_order_relaxed);
        const qint64 parts = partsKnown > 0 ? partsKnown : file;
        const qint64 done = std::min(m_fileRead.load(std::memory_order_relaxed), file)
            + kPartsWeight * std::min(m_partsRead.load(std::memory_order_relaxed), parts);
        const qint64 whole = file + kPartsWeight * parts;
        if (whole <= 0)
            return 0;
        return int(std::min<qint64>(99, done * 100 / whole));
    }

    // The adding of the chapter read to the book: writing it to the book's files.
    WorkProgress &adding() { return m_adding; }
    const WorkProgress &adding() const { return m_adding; }

private:
    std::atomic<qint64> m_fileBytes = 0;
    std::atomic<qint64> m_fileRead = 0;
    std::atomic<qint64> m_partsBytes = 0;
    std::atomic<qint64> m_partsRead = 0;
    WorkProgress m_adding;
};

} // namespace morvane
