// A section of the book that writes down what it is told and what the book and its pages were
// then, for the tests of the order the sections are told in. What it holds it hands over a turn
// after it is asked, as a store writing on its own thread does.
#pragma once

#include "app/morvane_book_sections.h"
#include "features/workspace/application/book_section.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace morvane::test {

class RecordingSection : public BookSection
{
public:
    RecordingSection(BookSectionContext &book, QStringList &log)
        : m_book(book)
        , m_log(log)
    { }

    // "<open chapter>/<chapter the pages show>", as things stand now.
    static QString seen(BookSectionContext &book)
    {
        const QString open = book.bookSession() ? book.bookSession()->openChapterId() : QString();
        return open + QStringLiteral("/")
            + book.pagination().expandedChapterId().value_or(QString());
    }

    // What it does as it hands over what it holds (written) or as it hands over its sheets
    // (bookClosing).
    std::function<void()> handsOver;
    std::function<void()> closesSheets;

    void bookChanged() override { m_log.append(QStringLiteral("section ") + seen(m_book)); }
    void bookClosing() override
    {
        m_log.append(QStringLiteral("closing"));
        if (closesSheets)
            closesSheets();
    }
    QFuture<void> written() override
    {
        m_log.append(QStringLiteral("written"));
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QTimer::singleShot(0, this, [this, promise] {
            if (handsOver)
                handsOver();
            promise->finish();
        });
        return promise->future();
    }

private:
    BookSectionContext &m_book;
    QStringList &m_log;
};

// The program's sections and, told after all of them, one that writes into `log`; `made` is
// given it once it is made.
inline BookSectionsMaker sectionsRecordedIn(
    QStringList &log, std::function<void(RecordingSection &)> made = {})
{
    return [&log, made = std::move(made)](BookSectionContext &book) {
        BookSections sections = morvaneBookSections()(book);
        RecordingSection &recording = sections.add<RecordingSection>(log);
        if (made)
            made(recording);
        return sections;
    };
}

} // namespace morvane::test
