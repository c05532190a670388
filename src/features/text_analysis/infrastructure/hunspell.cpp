/*
 * Wraps the C spelling library's function table in an object that owns one handle. Word operations
 * first pass requireHandle, which throws on a closed or moved-from object, then send the word as
 * UTF-8 and read the returned code. A negative code becomes HunspellException, except in
 * addWithAffix, where a non-zero code is an ordinary refusal. Moving hands the handle over, so one
 * object at a time destroys it.
 */
#include "features/text_analysis/infrastructure/hunspell.h"

#include <QFile>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <utility>

namespace morvane {
namespace {

QString decodeStrictUtf8(const char *bytes)
{
    // With Stateless, a sequence cut off at the end of the string counts as an error instead of
    // being kept for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object, and the conversion to QString does the work. With auto here,
    // hasError would be asked before anything was decoded.
    const QString text = decoder.decode(QByteArrayView(bytes));
    if (decoder.hasError())
        throw HunspellException(QStringLiteral("Invalid UTF-8 from the spelling library"));
    return text;
}

// A word as NUL-terminated UTF-8 on the stack, encoded by hand: checking runs once per word
// while the author types, and Qt's converters either allocate or take a slow stateful path.
class Utf8Word
{
public:
    // Unpaired surrogates become U+FFFD, so the output is valid UTF-8 for every input.
    explicit Utf8Word(const QString &word)
    {
        // A surrogate pair takes four bytes of the six reserved for its two units; the extra byte
        // is for the NUL.
        m_bytes.resize(word.size() * 3 + 1); // a UTF-16 unit never needs more than three bytes
        char *out = m_bytes.data();
        const qsizetype size = word.size();
        for (qsizetype i = 0; i < size; ++i) {
            char32_t c = word[i].unicode();
            // The pair's second unit is consumed by ++i, so the loop does not see it again.
            if (QChar::isHighSurrogate(c) && i + 1 < size && word[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), word[++i].unicode());
            else if (QChar::isSurrogate(c))
                c = QChar::ReplacementCharacter;
            // "ё" (U+0451) takes the two-byte branch: 0xC0 | 0x11 gives 0xD1 and 0x80 | 0x11 gives
            // 0x91.
            if (c < 0x80) {
                *out++ = char(c);
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            } else {
                *out++ = char(0xF0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3F));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            }
        }
        *out = '\0';
    }
    const char *data() const { return m_bytes.constData(); }

private:
    // Words of up to 85 UTF-16 units fit inline (85 * 3 + 1 = 256); longer ones move to the heap.
    QVarLengthArray<char, 256> m_bytes;
};

} // namespace

// Takes ownership of the handle but keeps just a pointer to the function table, which must outlive
// this object.
Hunspell::Hunspell(MorvaneHunspell *handle, const MorvaneSpellFunctions &functions)
    : m_handle(handle)
    , m_functions(&functions)
{ }

Hunspell Hunspell::open(
    const QString &affPath, const QString &dicPath, const MorvaneSpellFunctions &functions)
{
    // The encoded paths are temporaries that live until the end of this statement, long enough for
    // the call.
    MorvaneHunspell *handle = functions.create(
        QFile::encodeName(affPath).constData(), QFile::encodeName(dicPath).constData());
    if (!handle)
        throw HunspellException(QString::fromUtf8(functions.lastError()));
    return Hunspell(handle, functions);
}

Hunspell::Hunspell(Hunspell &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_functions(other.m_functions)
{ }

Hunspell &Hunspell::operator=(Hunspell &&other) noexcept
{
    if (this != &other) {
        // The handle held so far is destroyed with its own function table, before both members are
        // overwritten.
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_functions = other.m_functions;
    }
    return *this;
}

Hunspell::~Hunspell()
{
    close();
}

MorvaneHunspell *Hunspell::requireHandle() const
{
    if (!m_handle)
        throw HunspellException(QStringLiteral("Hunspell is closed"));
    return m_handle;
}

bool Hunspell::check(const QString &word) const
{
    MorvaneHunspell *handle = requireHandle();
    // The Utf8Word temporary lives until the call returns. A result of 1 means the word is
    // accepted, a negative one a failure, and other values count as misspelt.
    const int32_t result = m_functions->check(handle, Utf8Word(word).data());
    if (result < 0)
        throw HunspellException(QStringLiteral("Invalid spell handle"));
    return result == 1;
}

QStringList Hunspell::suggest(const QString &word) const
{
    MorvaneHunspell *handle = requireHandle();
    char **list = nullptr;
    const int32_t count = m_functions->suggest(handle, word.toUtf8().constData(), &list);
    if (count < 0)
        throw HunspellException(QStringLiteral("Suggestion lookup failed"));

    // The list goes back to the library on every path, also when a string fails to decode.
    struct ListGuard
    {
        // The guard holds the address of the local list, so it must be declared after it and be
        // destroyed first. A null list is not handed back.
        const MorvaneSpellFunctions *functions;
        MorvaneHunspell *handle;
        char ***list;
        int32_t count;
        ~ListGuard()
        {
            if (*list)
                functions->freeSuggestions(handle, list, count);
        }
    } guard { m_functions, handle, &list, count };

    QStringList suggestions;
    suggestions.reserve(count);
    // Each string is copied into a QString here, so the result stays valid after the guard has
    // freed the native list.
    for (int32_t i = 0; i < count && list; ++i)
        suggestions.append(decodeStrictUtf8(list[i]));
    return suggestions;
}

void Hunspell::add(const QString &word)
{
    if (m_functions->add(requireHandle(), word.toUtf8().constData()) < 0)
        throw HunspellException(QStringLiteral("Unable to add word"));
}

bool Hunspell::addWithAffix(const QString &word, const QString &model)
{
    // A refusal is an expected answer: callers try one model after another. A closed checker still
    // throws.
    return m_functions->addWithAffix(
               requireHandle(), word.toUtf8().constData(), model.toUtf8().constData())
        == 0;
}

void Hunspell::remove(const QString &word)
{
    if (m_functions->remove(requireHandle(), word.toUtf8().constData()) < 0)
        throw HunspellException(QStringLiteral("Unable to remove word"));
}

void Hunspell::close()
{
    if (!m_handle)
        return;
    // The member is cleared before the handle is destroyed, so a second close or the destructor
    // finds nothing left to do.
    m_functions->destroy(std::exchange(m_handle, nullptr));
}

} // namespace morvane
