/*
 * Puts together the spell checking of one book: a dictionary stored in the project folder, a
 * combined set of accepted words, and the host that runs the checks on them. The objects are
 * handed to the book's services, and the section keeps plain pointers to them. Loading the words
 * and opening the engine are both put off until the book is shown; editorShown() then passes the
 * page editor and the document controller on to the host.
 */
#include "features/text_analysis/presentation/spelling_section.h"

#include "core/base/delivered_to.h"
#include "features/project/domain/project_session.h"
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/domain/composite_known_words.h"
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/application/book_session.h"

#include <QPointer>
#include <QPromise>

#include <memory>

namespace morvane {

SpellingSection::SpellingSection(
    BookSectionContext &book, KnownWords *names, TextAnalysisHost::EngineOpener openEngine)
    : m_book(book)
{
    // The pointers all stay null here, and editorShown() then does nothing.
    if (!book.bookSession())
        return;
    BookServices &services = book.services();
    if (auto store = createWorkspaceDictionaryStore(book.project().workspacePath())) {
        m_dictionary = services.add(QStringLiteral("dictionary"),
            std::make_unique<ProjectDictionary>(std::move(store), book.persistHook()));
        book.showFileNotices(m_dictionary->fileStore());
        // The load runs later, when the dictionary may already be gone, so it is held by a guarded
        // pointer.
        QPointer<ProjectDictionary> dictionary(m_dictionary);
        book.deferUntilShown([dictionary] {
            if (dictionary)
                dictionary->load();
        });
    }
    QList<KnownWords *> known;
    if (names)
        known.append(names);
    if (m_dictionary)
        known.append(m_dictionary);
    if (!known.isEmpty()) {
        m_knownWords = services.add(
            QStringLiteral("known words"), std::make_unique<CompositeKnownWords>(known));
    }
    // Opening the dictionary keeps a processor busy for a good while: on a small machine it
    // would hold back the book it is to check, so it opens once the book is shown.
    const TextAnalysisHost::EngineOpener open
        = openEngine ? openEngine : TextAnalysisHost::bundledRussianEngine();
    m_host = services.add(QStringLiteral("spelling"),
        std::make_unique<TextAnalysisHost>(m_dictionary, m_knownWords, [this, open] {
            // The host wants a future at once, but the engine opens only later, so this promise
            // bridges the gap. It is shared because a QPromise cannot be copied, while the
            // callbacks that carry it may have to be.
            auto opened = std::make_shared<QPromise<std::shared_ptr<SpellEngine>>>();
            opened->start();
            m_book.deferUntilShown([this, open, opened] {
                deliveredTo(this, open())
                    .andThen([opened](QFuture<std::shared_ptr<SpellEngine>> done) {
                        // result() rethrows what the opener threw; passing it into the promise
                        // lets the host see the failure and record it, instead of waiting for
                        // good.
                        try {
                            opened->addResult(done.result());
                        } catch (...) {
                            opened->setException(std::current_exception());
                        }
                        opened->finish();
                    });
            });
            return opened->future();
        }));
}

void SpellingSection::editorShown(VirtualizedDocumentEditor *editor)
{
    if (m_host && m_book.bookSession())
        m_host->attach(editor, m_book.bookSession()->documentController());
}

} // namespace morvane
