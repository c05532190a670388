/*
 * Holds the parts of the libgit2 wrappers that need no template: the one-time start-up, the path
 * list and the id text.
 */
#include "features/history/infrastructure/libgit2_handles.h"

#include <mutex>

namespace morvane::libgit2 {

void ensureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Must come before the options below, which act on the library's global state.
        git_libgit2_init();
        for (const int level : { GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG,
                                 GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_PROGRAMDATA })
            git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, "");
    });
}

PathArray::PathArray(const QStringList &paths)
{
    m_bytes.reserve(paths.size());
    for (const QString &path : paths)
        m_bytes.push_back(path.toUtf8());
    // Pointers are taken only once m_bytes is complete, since they point into its buffers.
    m_pointers.reserve(m_bytes.size());
    for (QByteArray &bytes : m_bytes)
        m_pointers.push_back(bytes.data());
    m_array.strings = m_pointers.data();
    m_array.count = m_pointers.size();
}

QString oidToString(const git_oid &oid)
{
    // The extra byte holds the terminating zero.
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof text, &oid);
    return QString::fromLatin1(text);
}

} // namespace morvane::libgit2
