#include "support/novel_book.h"

#include "support/russian_prose.h"

#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <memory>

namespace morvane::bench {
namespace {

class FixedLocation : public ProjectSaveLocationService
{
public:
    explicit FixedLocation(QString path)
        : m_path(std::move(path))
    {
    }
    std::optional<QString> choose(const QString &) override { return m_path; }

private:
    QString m_path;
};

} // namespace

void closeFolder(const QString &folder)
{
    await(WorkspaceHistoryRestore::whenReady(folder));
    await(ProjectWriteQueue::of(folder).whenIdle());
    ProjectWorkspace::removeFolder(folder);
}

MorvaneDocument makeChapter(int index, std::mt19937 &random, int paragraphs)
{
    // Word forms as prose inflects them: a dictionary's headwords would pack several times
    // smaller than a real book does.
    static const QStringList words = inflectedProseWords();
    QList<MorvaneBlock> blocks;
    const QString id = QStringLiteral("c%1").arg(index, 3, 10, QLatin1Char('0'));
    for (int p = 0; p < paragraphs; ++p) {
        QStringList paragraph;
        for (int w = 0; w < kWordsPerParagraph; ++w)
            paragraph.append(words.at(random() % words.size()));
        blocks.append(MorvaneBlock::plain(id + QStringLiteral("-b%1").arg(p),
                                          MorvaneBlockType::paragraph, paragraph.join(u' ')));
    }
    return MorvaneDocument(id, QStringLiteral("Глава %1").arg(index + 1), blocks);
}

Book::Book(int historyMegabytes, int chapters, int paragraphsPerChapter, int tinyBlocks)
{
    file = folder.filePath(QStringLiteral("Роман.mrv"));
    LocalProjectCreationCoordinator creator(
        std::make_unique<FixedLocation>(file), std::make_unique<LibGit2Service>(),
        std::make_unique<MrvProjectStore>(), std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session
        = *await(creator.createBlankProject(CreateProjectRequest("Роман", "Анна")));
    const ProjectWorkspace workspace(session.workspacePath());
    std::mt19937 random(20261213);
    QStringList order;
    for (int i = 0; i < chapters; ++i) {
        MorvaneDocument chapter = makeChapter(i, random, paragraphsPerChapter);
        if (i == 1 && tinyBlocks > 0) {
            QList<MorvaneBlock> blocks;
            blocks.reserve(tinyBlocks);
            for (int b = 0; b < tinyBlocks; ++b) {
                blocks.append(MorvaneBlock::plain(QStringLiteral("t%1").arg(b),
                    MorvaneBlockType::paragraph, QStringLiteral("слово")));
            }
            chapter = chapter.withBlocks(blocks);
        }
        workspace.writeJson(ProjectWorkspace::documentPath(chapter.id()),
                            DocumentJsonCodec::encode(chapter));
        order.append(chapter.id());
    }
    QFile::remove(workspace.absolutePath(
        ProjectWorkspace::documentPath(session.entryDocument().id())));
    workspace.writeOrder(order);
    workspace.updateManifest({{"entryDocumentId", "c000"}});
    // Stands in for years of history: loose objects of 10 KiB (deflated, so incompressible)
    // spread over git's fan-out folders, as many as the size asks for.
    const int objects = historyMegabytes * 1024 / 10;
    for (int i = 0; i < objects; ++i) {
        QByteArray object(10 * 1024, Qt::Uninitialized);
        std::generate(object.begin(), object.end(), [&random] { return char(random()); });
        const QString name = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
        const QString folder
            = workspace.root() + QStringLiteral("/.git/objects/") + name.right(2);
        QDir().mkpath(folder);
        QFile file(folder + u'/' + name.left(38));
        if (!file.open(QIODevice::WriteOnly) || file.write(object) != object.size())
            qFatal("Не удалось записать историю для замера");
    }
    auto repository = createDefaultProjectRepository();
    await(repository->fixateChanges(session, QStringLiteral("Рукопись")));
    closeFolder(session.workspacePath());
}

Book &bookWith(int historyMegabytes)
{
    static std::map<int, std::unique_ptr<Book>> books;
    auto &book = books[historyMegabytes];
    if (!book)
        book = std::make_unique<Book>(historyMegabytes);
    return *book;
}

Book &bookOfChapters(int chapters)
{
    static std::map<int, std::unique_ptr<Book>> books;
    auto &book = books[chapters];
    if (!book) {
        const int paragraphs
            = std::max(1, kChapters * kParagraphsPerChapter / std::max(1, chapters));
        book = std::make_unique<Book>(0, chapters, paragraphs);
    }
    return *book;
}

} // namespace morvane::bench
