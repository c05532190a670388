// Owning handles over libgit2's C objects: every object is freed when its handle goes, on success
// and on failure alike. Handles are used inside one worker and never cross threads.
#pragma once

#include "features/history/infrastructure/git_engine_exception.h"

#include <git2.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace morvane::libgit2 {

template<typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *object) const { Free(object); }
};

template<typename T, void (*Free)(T *)>
using Handle = std::unique_ptr<T, Deleter<T, Free>>;

using Repository = Handle<git_repository, git_repository_free>;
using Index = Handle<git_index, git_index_free>;
using Tree = Handle<git_tree, git_tree_free>;
using TreeEntry = Handle<git_tree_entry, git_tree_entry_free>;
using Commit = Handle<git_commit, git_commit_free>;
using Blob = Handle<git_blob, git_blob_free>;
using Signature = Handle<git_signature, git_signature_free>;
using StatusList = Handle<git_status_list, git_status_list_free>;
using Reference = Handle<git_reference, git_reference_free>;
using Object = Handle<git_object, git_object_free>;
using Tag = Handle<git_tag, git_tag_free>;
using RevWalk = Handle<git_revwalk, git_revwalk_free>;

// Initialises libgit2 once per process (and keeps the user's and the system's git configuration
// out of the engine, so that a personal ignore file or line-ending setting changes nothing).
void ensureInitialized();

// Throws GitEngineException "libgit2: …" when `result` is an error code.
inline void check(int result)
{
    if (result < 0)
        throw GitEngineException::fromLastLibGit2Error();
}

// Calls a libgit2 constructor of the form `int create(T **out, args...)` and owns the result.
template<typename HandleType, typename Create, typename... Args>
HandleType make(Create create, Args &&...args)
{
    typename HandleType::pointer raw = nullptr;
    check(create(&raw, std::forward<Args>(args)...));
    return HandleType(raw);
}

// The same, but a missing object (GIT_ENOTFOUND) gives an empty handle instead of a failure.
template<typename HandleType, typename Create, typename... Args>
HandleType makeIfFound(Create create, Args &&...args)
{
    typename HandleType::pointer raw = nullptr;
    const int result = create(&raw, std::forward<Args>(args)...);
    if (result == GIT_ENOTFOUND)
        return HandleType();
    check(result);
    return HandleType(raw);
}

// A list of paths as libgit2 wants it; the strings live as long as this object.
class PathArray
{
public:
    explicit PathArray(const QStringList &paths);
    PathArray(const PathArray &) = delete;
    PathArray &operator=(const PathArray &) = delete;

    const git_strarray *get() const { return &m_array; }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char *> m_pointers;
    git_strarray m_array {};
};

QString oidToString(const git_oid &oid);

} // namespace morvane::libgit2
