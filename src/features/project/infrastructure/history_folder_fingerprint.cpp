#include "features/project/infrastructure/history_folder_fingerprint.h"

#include "core/io/atomic_file.h"
#include "features/history/infrastructure/git_temporaries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvane {
namespace {

// Where git keeps objects: files that are never changed once written (a new object or pack is a
// new file, moved into place). Their name and inode number say all; a history holds thousands of
// them, and reading each one's times would cost more than the rest of a save.
bool holdsOnlyObjects(const std::string &relativeFolder)
{
    static const std::string objects = "/objects/";
    if (relativeFolder.rfind(objects, 0) != 0)
        return false;
    const std::string inside = relativeFolder.substr(objects.size());
    const bool fanOut = inside.size() == 2 && std::isxdigit(static_cast<unsigned char>(inside[0]))
        && std::isxdigit(static_cast<unsigned char>(inside[1]));
    return fanOut || inside == "pack";
}

std::string line(const std::string &path, const std::string &what)
{
    return path + '\0' + what;
}

std::string describe(const struct stat &info)
{
    return std::to_string(info.st_mode) + ' ' + std::to_string(info.st_ino) + ' '
        + std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.'
        + std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ctim.tv_sec) + '.'
        + std::to_string(info.st_ctim.tv_nsec);
}

class Walk
{
public:
    std::vector<std::string> lines;
    // The regular files, relative to ".git", when asked for.
    std::vector<std::string> *files = nullptr;

    // `folder` is an open descriptor of the folder at `relative` ("" for ".git" itself); closed
    // here.
    void folder(int folder, const std::string &relative)
    {
        DIR *listing = ::fdopendir(folder);
        if (!listing) {
            ::close(folder);
            lines.push_back(line(relative + '/', "unreadable"));
            return;
        }
        const bool objectsOnly = holdsOnlyObjects(relative);
        while (const dirent *entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const std::string path = relative + '/' + entry->d_name;
            if (objectsOnly && entry->d_type == DT_REG) {
                lines.push_back(line(path, "object " + std::to_string(entry->d_ino)));
                if (files)
                    files->push_back(path);
                continue;
            }
            struct stat info {};
            if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                lines.push_back(line(path, "gone"));
                continue;
            }
            lines.push_back(line(path, describe(info)));
            if (files && S_ISREG(info.st_mode))
                files->push_back(path);
            if (S_ISDIR(info.st_mode)) {
                const int inner = ::openat(::dirfd(listing), entry->d_name,
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0)
                    this->folder(inner, path);
                else
                    lines.push_back(line(path + '/', "unreadable"));
            }
        }
        ::closedir(listing);
    }
};

} // namespace

QByteArray HistoryFolderFingerprint::of(const QString &workingFolder, QStringList *files)
{
    const QByteArray history = QFile::encodeName(QDir(workingFolder).filePath(QStringLiteral(".git")));
    Walk walk;
    std::vector<std::string> found;
    if (files)
        walk.files = &found;
    struct stat info {};
    if (::lstat(history.constData(), &info) != 0) {
        walk.lines.push_back(line(".git", "gone"));
    } else {
        walk.lines.push_back(line(".git", describe(info)));
        const int folder
            = ::open(history.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0)
            walk.folder(folder, std::string());
    }
    // Listing order is the file system's; the identity must not depend on it.
    std::sort(walk.lines.begin(), walk.lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string &line : walk.lines) {
        hash.addData(QByteArrayView(line.data(), qsizetype(line.size())));
        hash.addData(QByteArrayView("\n", 1));
    }
    if (files) {
        files->clear();
        files->reserve(qsizetype(found.size()));
        for (const std::string &path : found) {
            // Only a name beginning with a dot can be a temporary file of an atomic write.
            const bool hidden = path.compare(path.rfind('/') + 1, 1, ".") == 0;
            QString name = QStringLiteral(".git") + QFile::decodeName(QByteArray::fromStdString(path));
            if (hidden && isAtomicWriteLeftover(name.mid(name.lastIndexOf(u'/') + 1)))
                continue;
            if (!history::isGitTemporary(name))
                files->append(std::move(name));
        }
    }
    return hash.result();
}

} // namespace morvane
