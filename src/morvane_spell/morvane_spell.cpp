// The checker behind the C interface: Hunspell itself, plus the conversion between UTF-8 and the
// dictionary's own encoding. Hunspell builds an empty checker from missing files without a word,
// so the files are opened here first to report that failure.
#include "morvane_spell.h"

#include <hunspell/hunspell.hxx>

#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each thread has its own message, so a failure on one thread does not overwrite another's.
// Successful calls leave the old message in place; it means something only after a call that
// reported failure.
thread_local std::string lastError;

// Returns -1 so that the functions with a numeric result can record the message and return in one
// statement.
int32_t fail(const std::string &message)
{
    lastError = message;
    return -1;
}

bool isUtf8(std::string encoding)
{
    // The argument is a copy, free to be changed. The cast to unsigned char is required because
    // toupper is undefined for negative values other than EOF.
    for (char &c : encoding)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return encoding == "UTF-8" || encoding == "UTF8";
}

// One direction of iconv; none when the text cannot be represented in the target encoding.
class Converter
{
public:
    // iconv_open takes the target encoding first. An unknown encoding does not throw: it leaves
    // the handle at -1, so valid() must be asked before convert().
    Converter(const char *to, const char *from)
        : m_handle(iconv_open(to, from))
    { }
    ~Converter()
    {
        if (valid())
            iconv_close(m_handle);
    }
    // A copy would close the same iconv handle a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::string> convert(const std::string &text)
    {
        // Puts the descriptor back in its initial state, since an earlier conversion may have
        // stopped halfway through a text.
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        // Four output bytes per input byte and a few spare. Three Cyrillic letters are 6 bytes in
        // UTF-8 and get a buffer of 32; in a one-byte encoding they fill 3, outLeft ends at 29 and
        // the result is cut to 3.
        std::string out(text.size() * 4 + 8, '\0');
        char *in = const_cast<char *>(text.data());
        size_t inLeft = text.size();
        char *outPtr = out.data();
        size_t outLeft = out.size();
        if (iconv(m_handle, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t m_handle;
};

bool isReadableFile(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// The library keeps one table for the checkers of UTF-8 dictionaries and counts its users
// without a lock: a checker made on one thread as another is unmade on another read the table
// freed, or freed it twice. Making and unmaking are one at a time; checking needs no lock.
std::mutex &checkersMadeAndUnmade()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

struct MorvaneHunspell
{
    // The checker is released in the body because members are otherwise destroyed after it, when
    // the lock is already gone.
    ~MorvaneHunspell()
    {
        const std::lock_guard<std::mutex> lock(checkersMadeAndUnmade());
        checker.reset();
    }

    std::unique_ptr<Hunspell> checker;
    // Both empty for a UTF-8 dictionary.
    std::unique_ptr<Converter> toDictionary;
    std::unique_ptr<Converter> fromDictionary;

    // None means that the word does not fit the dictionary's encoding; each caller decides what
    // that means for it.
    std::optional<std::string> toDictionaryText(const char *utf8)
    {
        return toDictionary ? toDictionary->convert(utf8) : std::optional<std::string>(utf8);
    }
    // Text that cannot be converted becomes an empty string rather than an error.
    std::string toUtf8(const std::string &text)
    {
        if (!fromDictionary)
            return text;
        return fromDictionary->convert(text).value_or(std::string());
    }
};

extern "C" {

// The caller owns the returned handle and gives it back through morvane_spell_destroy(). Null
// means failure, with the reason in morvane_spell_last_error() on the same thread.
MorvaneHunspell *morvane_spell_create(const char *aff_path, const char *dic_path)
{
    if (!aff_path || !dic_path) {
        fail("Missing dictionary path");
        return nullptr;
    }
    if (!isReadableFile(aff_path)) {
        fail(std::string("Cannot open affix file: ") + aff_path);
        return nullptr;
    }
    if (!isReadableFile(dic_path)) {
        fail(std::string("Cannot open dictionary file: ") + dic_path);
        return nullptr;
    }
    try {
        auto handle = std::make_unique<MorvaneHunspell>();
        {
            // The lock must end with this block: a failure further down destroys the handle, whose
            // destructor takes the same mutex, and a mutex that is not recursive would deadlock.
            const std::lock_guard<std::mutex> lock(checkersMadeAndUnmade());
            handle->checker = std::make_unique<Hunspell>(aff_path, dic_path);
        }
        const std::string encoding = handle->checker->get_dict_encoding();
        if (!isUtf8(encoding)) {
            handle->toDictionary = std::make_unique<Converter>(encoding.c_str(), "UTF-8");
            handle->fromDictionary = std::make_unique<Converter>("UTF-8", encoding.c_str());
            // Both directions are needed: words go in through one, suggestions come out through
            // the other.
            if (!handle->toDictionary->valid() || !handle->fromDictionary->valid()) {
                fail("Unsupported dictionary encoding: " + encoding);
                return nullptr;
            }
        }
        return handle.release();
    } catch (const std::exception &error) {
        fail(std::string("Cannot create checker: ") + error.what());
        return nullptr;
    }
}

void morvane_spell_destroy(MorvaneHunspell *checker)
{
    delete checker;
}

// Returns 1 for a known word, 0 for an unknown one and -1 on failure, so the result must not be
// used as a plain boolean.
int32_t morvane_spell_check(MorvaneHunspell *checker, const char *word)
{
    if (!checker || !word)
        return fail("Invalid spell handle");
    try {
        const std::optional<std::string> text = checker->toDictionaryText(word);
        // A word the dictionary's encoding cannot hold cannot be one of its words.
        return text && checker->checker->spell(*text) ? 1 : 0;
    } catch (const std::exception &error) {
        return fail(std::string("Check failed: ") + error.what());
    }
}

// Returns the number of suggestions, 0 with a null list when there are none, or -1. The strings
// and the array come from malloc and calloc, and the caller releases them with
// morvane_spell_free_suggestions(), passing the same count.
int32_t morvane_spell_suggest(MorvaneHunspell *checker, const char *word, char ***list)
{
    if (!checker || !word || !list)
        return fail("Invalid spell handle");
    *list = nullptr;
    try {
        const std::optional<std::string> text = checker->toDictionaryText(word);
        if (!text)
            return 0;
        const std::vector<std::string> found = checker->checker->suggest(*text);
        if (found.empty())
            return 0;
        char **strings = static_cast<char **>(std::calloc(found.size(), sizeof(char *)));
        if (!strings)
            throw std::bad_alloc();
        int32_t count = 0;
        for (const std::string &suggestion : found) {
            const std::string utf8 = checker->toUtf8(suggestion);
            char *copy = static_cast<char *>(std::malloc(utf8.size() + 1));
            if (!copy) {
                // count covers only the copies already stored, so exactly those are freed along
                // with the array before the error is reported.
                morvane_spell_free_suggestions(checker, &strings, count);
                throw std::bad_alloc();
            }
            std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
            strings[count++] = copy;
        }
        *list = strings;
        return count;
    } catch (const std::exception &error) {
        return fail(std::string("Suggest failed: ") + error.what());
    }
}

// Takes the address of the caller's pointer in order to null it, which makes a second call with
// the same variable harmless.
void morvane_spell_free_suggestions(MorvaneHunspell *, char ***list, int32_t count)
{
    if (!list || !*list)
        return;
    for (int32_t i = 0; i < count; ++i)
        std::free((*list)[i]);
    std::free(*list);
    *list = nullptr;
}

// Returns 0 on success. Hunspell adds the word to the loaded dictionary in memory only, so a newly
// created checker does not know it.
int32_t morvane_spell_add(MorvaneHunspell *checker, const char *word)
{
    if (!checker || !word)
        return fail("Invalid spell handle");
    try {
        const std::optional<std::string> text = checker->toDictionaryText(word);
        if (!text)
            return fail("Word cannot be written in the dictionary encoding");
        return checker->checker->add(*text) == 0 ? 0 : fail("Hunspell refused the word");
    } catch (const std::exception &error) {
        return fail(std::string("Add failed: ") + error.what());
    }
}

// Here a word or model that does not fit the encoding gives 1 and sets no error message, unlike
// morvane_spell_add(), which fails with -1. Otherwise Hunspell's own result is passed on
// unchanged.
int32_t morvane_spell_add_with_affix(MorvaneHunspell *checker, const char *word, const char *model)
{
    if (!checker || !word || !model)
        return fail("Invalid spell handle");
    try {
        const std::optional<std::string> text = checker->toDictionaryText(word);
        const std::optional<std::string> example = checker->toDictionaryText(model);
        if (!text || !example)
            return 1;
        return checker->checker->add_with_affix(*text, *example);
    } catch (const std::exception &error) {
        return fail(std::string("Add failed: ") + error.what());
    }
}

int32_t morvane_spell_remove(MorvaneHunspell *checker, const char *word)
{
    if (!checker || !word)
        return fail("Invalid spell handle");
    try {
        // A word the encoding cannot hold is not in the dictionary, so there is nothing to remove
        // and the call succeeds.
        const std::optional<std::string> text = checker->toDictionaryText(word);
        if (!text)
            return 0;
        return checker->checker->remove(*text) == 0 ? 0 : fail("Hunspell refused to remove");
    } catch (const std::exception &error) {
        return fail(std::string("Remove failed: ") + error.what());
    }
}

// The pointer refers to this thread's string and may dangle after the thread's next failure, so a
// caller that keeps the message has to copy it.
const char *morvane_spell_last_error(void)
{
    return lastError.c_str();
}

} // extern "C"
