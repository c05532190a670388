// The history service of the open book: the same service, whose chapter restores run as
// operations of the book session, so the editor of the open chapter never writes over them.
#pragma once

#include <memory>

namespace morvane {

class BookSession;
class ProjectHistoryService;
class ProjectRepository;

// Both must outlive the service.
std::unique_ptr<ProjectHistoryService> makeBookHistoryService(BookSession &book,
                                                              ProjectRepository &repository);

} // namespace morvane
