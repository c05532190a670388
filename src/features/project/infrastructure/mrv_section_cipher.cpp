#include "features/project/infrastructure/mrv_section_cipher.h"

#include "core/base/background.h"
#include "core/io/atomic_file.h"
#include "features/project/infrastructure/mrv_errors.h"

#include <QIODevice>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace morvane {
namespace {

// EVP takes int lengths; a book's history may exceed what one call can take.
constexpr qsizetype kChunk = 1 << 30;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void cipherFailure()
{
    throw MorvaneException(QStringLiteral("Не удалось зашифровать проект: ошибка OpenSSL."));
}

CipherContext newContext(bool encrypt, const ProjectKey &key, const unsigned char *nonce)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        cipherFailure();
    auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.rawBytes().constData());
    if (init(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(
               context.get(), EVP_CTRL_GCM_SET_IVLEN, int(MrvSectionCipher::kNonceSize), nullptr)
            != 1
        || init(context.get(), nullptr, nullptr, keyBytes, nonce) != 1)
        cipherFailure();
    return context;
}

// Feeds `size` bytes through the cipher in chunks; `out` null means associated data.
bool update(EVP_CIPHER_CTX *context, bool encrypt, const char *in, qsizetype size, char *out)
{
    auto step = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    for (qsizetype done = 0; done < size;) {
        const int length = int(std::min(kChunk, size - done));
        int written = 0;
        if (step(context, out ? reinterpret_cast<unsigned char *>(out + done) : nullptr, &written,
                reinterpret_cast<const unsigned char *>(in + done), length)
            != 1)
            return false;
        done += length;
    }
    return true;
}

} // namespace

namespace {

// Seals `size` plain bytes into `section` (nonce | ciphertext | tag); `plain` may be where the
// ciphertext goes.
void sealInto(const char *plain, qsizetype size, char *section, const ProjectKey &key,
    const QByteArray &associatedData)
{
    auto *nonce = reinterpret_cast<unsigned char *>(section);
    if (RAND_bytes(nonce, int(MrvSectionCipher::kNonceSize)) != 1)
        cipherFailure();
    CipherContext context = newContext(true, key, nonce);
    char *cipherText = section + MrvSectionCipher::kNonceSize;
    int finalLength = 0;
    if (!update(context.get(), true, associatedData.constData(), associatedData.size(), nullptr)
        || !update(context.get(), true, plain, size, cipherText)
        || EVP_EncryptFinal_ex(
               context.get(), reinterpret_cast<unsigned char *>(cipherText + size), &finalLength)
            != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG,
               int(MrvSectionCipher::kTagSize), cipherText + size)
            != 1)
        cipherFailure();
}

} // namespace

QByteArray MrvSectionCipher::seal(
    const QByteArray &plain, const ProjectKey &key, const QByteArray &associatedData)
{
    QByteArray section(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    sealInto(plain.constData(), plain.size(), section.data(), key, associatedData);
    return section;
}

void MrvSectionCipher::sealInPlace(
    QByteArray &section, const ProjectKey &key, const QByteArray &associatedData)
{
    if (section.size() < kMinimumSectionSize)
        cipherFailure();
    char *bytes = section.data();
    sealInto(bytes + kNonceSize, section.size() - kMinimumSectionSize, bytes, key, associatedData);
}

namespace {

// The worker keeps the cipher's state at every piece boundary, so that the work can be kept up
// to the first piece that differs.
constexpr qsizetype kAheadPiece = 128 * 1024;

// How long a sealing stays awake for the worker before it sleeps until the worker is done.
constexpr std::chrono::microseconds kLongestSpin { 3000 };

CipherContext copyOf(EVP_CIPHER_CTX *context)
{
    CipherContext copy(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!copy || EVP_CIPHER_CTX_copy(copy.get(), context) != 1)
        cipherFailure();
    return copy;
}

} // namespace

struct MrvSectionCipher::Ahead::State
{
    // Read by the sealing's thread while the worker reads them: never changed, so never detached
    // (a QList's non-const begin() on a shared list writes the list itself).
    const QByteArray source;
    const Spans spans;
    // The spans of `source` put together; `source` itself when it is one span of all of it.
    QByteArray likely;
    qsizetype likelySize = 0;
    ProjectKey key;
    QByteArray associatedData;
    CipherContext context { nullptr, &EVP_CIPHER_CTX_free };
    // nonce | the ciphertext of `likely` as far as the worker came.
    QByteArray section;
    // Written by the worker only; read once it has finished.
    std::vector<CipherContext> before;
    qsizetype encrypted = 0;
    bool failed = false;
    // Where the section goes, if anywhere (given while the worker runs), and how much of
    // `section` is there.
    std::mutex fileGiven;
    std::shared_ptr<AtomicFileWriter> file;
    qint64 fileAt = 0;
    qsizetype inFile = 0;
    std::atomic<bool> stop { false };
    std::atomic<bool> sealing { false };
    // Whoever moves it from `waiting` does the encryption: the worker, or the sealing when the
    // worker has not begun by then.
    enum Phase { waiting, working, finished, taken };
    std::atomic<int> phase { waiting };
    QFuture<void> worker;

    State(const QByteArray &source, const Spans &wanted, const ProjectKey &key,
        const QByteArray &associatedData)
        : source(source)
        , spans(spansWithin(source, wanted))
        , key(key)
        , associatedData(associatedData)
    {
        for (const auto &[at, size] : spans)
            likelySize += size;
    }

    // `wanted`, or all of `source` as one span when any of them is not inside it.
    static Spans spansWithin(const QByteArray &source, const Spans &wanted)
    {
        const bool inside = std::all_of(wanted.cbegin(), wanted.cend(), [&source](const auto &span) {
            return span.first >= 0 && span.second >= 0 && span.first <= source.size()
                && span.second <= source.size() - span.first;
        });
        if (!inside
            || (wanted.size() == 1 && wanted.constFirst() == std::pair(qsizetype(0), source.size())))
            return { { 0, source.size() } };
        return wanted;
    }

    // How many first bytes of `likely` the parts `kept` of `source` are known to be.
    qsizetype knownSameAs(const Spans &kept) const
    {
        qsizetype same = 0;
        for (qsizetype index = 0; index < std::min(kept.size(), spans.size()); ++index) {
            const auto &[at, size] = spans.at(index);
            if (kept.at(index).first != at)
                break;
            same += std::min(size, kept.at(index).second);
            if (kept.at(index).second != size)
                break;
        }
        return same;
    }

    void gatherLikely()
    {
        if (spans.size() == 1 && spans.constFirst().second == source.size()) {
            likely = source;
            return;
        }
        likely.resize(likelySize);
        qsizetype to = 0;
        for (const auto &[at, size] : spans) {
            std::memcpy(likely.data() + to, source.constData() + at, size_t(size));
            to += size;
        }
    }

    // The nonce, the cipher and the buffer, made on the worker too: the system's random source
    // and the cipher's set-up cost the packing's own thread a tenth of a millisecond.
    char *begin()
    {
        // Room for a plain text somewhat longer than the likely one without moving the buffer.
        section.reserve(kNonceSize + likelySize + kTagSize + std::max(likelySize / 8, kAheadPiece));
        section.resize(kNonceSize + likelySize);
        auto *nonce = reinterpret_cast<unsigned char *>(section.data());
        if (RAND_bytes(nonce, int(kNonceSize)) != 1)
            cipherFailure();
        context = newContext(true, key, nonce);
        if (!update(context.get(), true, associatedData.constData(), associatedData.size(), nullptr))
            cipherFailure();
        return section.data() + kNonceSize;
    }

    // The worker takes the file once it has encrypted all; one it never took is let go here, on
    // the thread that gave it, and not whenever the worker's job happens to be dropped.
    void dropFile()
    {
        const std::lock_guard lock(fileGiven);
        file.reset();
    }

    // Once all is encrypted, which the sealing waits for anyway, the section goes into the file
    // until the sealing begins, beside the sealing's own work; the sealing writes the rest.
    void writeAhead(const char *sectionBytes)
    {
        std::shared_ptr<AtomicFileWriter> into;
        qint64 at = 0;
        {
            const std::lock_guard lock(fileGiven);
            into = std::exchange(file, nullptr);
            at = fileAt;
        }
        for (qsizetype end = 0; into && end < encrypted && !sealing.load(std::memory_order_relaxed);) {
            end = std::min(end + kAheadPiece, encrypted);
            const QByteArrayView piece(sectionBytes + inFile, kNonceSize + end - inFile);
            // A write that fails is the sealing's to make again, and to report.
            if (!into->tryWrite(at + inFile, piece))
                return;
            inFile = kNonceSize + end;
        }
    }

    void encryptLikely()
    {
        try {
            char *cipherText = begin();
            gatherLikely();
            for (qsizetype done = 0; done < likely.size() && !stop.load(std::memory_order_relaxed);) {
                before.push_back(copyOf(context.get()));
                const qsizetype length = std::min(kAheadPiece, likely.size() - done);
                if (!update(context.get(), true, likely.constData() + done, length, cipherText + done))
                    cipherFailure();
                done += length;
                encrypted = done;
            }
            writeAhead(cipherText - kNonceSize);
        } catch (...) {
            failed = true;
        }
    }
};

MrvSectionCipher::Ahead::Ahead(
    const QByteArray &likely, const ProjectKey &key, const QByteArray &associatedData)
    : Ahead(likely, Spans { { 0, likely.size() } }, key, associatedData)
{ }

MrvSectionCipher::Ahead::Ahead(const QByteArray &source, const Spans &spans,
    const ProjectKey &key, const QByteArray &associatedData)
    : m_state(std::make_shared<State>(source, spans, key, associatedData))
{
    // Named after the packing it works for.
    m_state->worker = runWorker(QStringLiteral("morvane-project-pack"), [state = m_state] {
        int waiting = State::waiting;
        if (!state->phase.compare_exchange_strong(waiting, State::working))
            return;
        state->encryptLikely();
        state->phase.store(State::finished, std::memory_order_release);
    });
}

MrvSectionCipher::Ahead::~Ahead()
{
    m_state->dropFile();
    // A worker that has not begun never will: nothing to wait for.
    int waiting = State::waiting;
    if (m_state->phase.compare_exchange_strong(waiting, State::taken) || waiting == State::taken)
        return;
    // A packing that failed before its sealing: the worker neither encrypts nor writes on.
    m_state->sealing = true;
    m_state->stop = true;
    m_state->worker.waitForFinished();
}

QByteArray MrvSectionCipher::Ahead::seal(
    const QByteArray &plain, const QByteArray &source, const Spans &keptFromSource)
{
    State &state = *m_state;
    const qsizetype knownSame
        = source.isSharedWith(state.source) ? state.knownSameAs(keptFromSource) : 0;
    // Its work is kept up to the first piece that differs, even when that is the end: the
    // worker is let finish, which it mostly has by now.
    state.sealing = true;
    state.dropFile();
    int waiting = State::waiting;
    if (state.phase.compare_exchange_strong(waiting, State::taken)) {
        // The worker never got a processor: this thread seals it all rather than wait for it.
        state.inFile = 0;
        return MrvSectionCipher::seal(plain, state.key, state.associatedData);
    }
    // The worker is mostly a few hundred microseconds from its end. Sleeping until it wakes
    // this thread costs as much again on a machine whose idle processors sleep, so this thread
    // stays awake for a while.
    const auto spinStart = std::chrono::steady_clock::now();
    while (state.phase.load(std::memory_order_acquire) != State::finished
        && std::chrono::steady_clock::now() - spinStart < kLongestSpin)
        std::this_thread::yield();
    if (state.phase.load(std::memory_order_acquire) != State::finished)
        state.worker.waitForFinished();
    if (state.failed) {
        state.inFile = 0;
        return MrvSectionCipher::seal(plain, state.key, state.associatedData);
    }

    // The pieces encrypted ahead that the plain text begins with are kept.
    qsizetype kept = 0;
    size_t piece = 0;
    while (kept < state.encrypted) {
        const qsizetype length = std::min(kAheadPiece, state.encrypted - kept);
        if (kept + length > plain.size())
            break;
        if (kept + length > std::min(knownSame, plain.size())
            && std::memcmp(state.likely.constData() + kept, plain.constData() + kept, size_t(length))
                != 0)
            break;
        kept += length;
        ++piece;
    }
    // The file holds the section as far as the worker wrote it and the pieces kept reach.
    state.inFile = std::min(state.inFile, kNonceSize + kept);
    EVP_CIPHER_CTX *context
        = kept == state.encrypted ? state.context.get() : state.before.at(piece).get();

    state.section.resize(kNonceSize + plain.size() + kTagSize);
    char *cipherText = state.section.data() + kNonceSize;
    int finalLength = 0;
    if (!update(context, true, plain.constData() + kept, plain.size() - kept, cipherText + kept)
        || EVP_EncryptFinal_ex(
               context, reinterpret_cast<unsigned char *>(cipherText + plain.size()), &finalLength)
            != 1
        || EVP_CIPHER_CTX_ctrl(
               context, EVP_CTRL_GCM_GET_TAG, int(kTagSize), cipherText + plain.size())
            != 1)
        cipherFailure();
    return std::exchange(state.section, QByteArray());
}

void MrvSectionCipher::Ahead::writeInto(std::shared_ptr<AtomicFileWriter> file, qint64 at)
{
    const std::lock_guard lock(m_state->fileGiven);
    m_state->file = std::move(file);
    m_state->fileAt = at;
}

qsizetype MrvSectionCipher::Ahead::sectionBytesInFile() const
{
    return m_state->inFile;
}

bool MrvSectionCipher::Ahead::sealsUnder(const QByteArray &associatedData) const
{
    return m_state->associatedData == associatedData;
}

QByteArray MrvSectionCipher::open(
    const QByteArray &section, const ProjectKey &key, const QByteArray &associatedData)
{
    if (section.size() < kMinimumSectionSize)
        throw MrvFormatException(mrv_messages::damagedSection());
    QByteArray plain(section.size() - kMinimumSectionSize, Qt::Uninitialized);
    openInto(section, key, associatedData, plain.data());
    return plain;
}

void MrvSectionCipher::openInto(const QByteArray &section, const ProjectKey &key,
    const QByteArray &associatedData, char *plain)
{
    if (section.size() < kMinimumSectionSize)
        throw MrvFormatException(mrv_messages::damagedSection());
    const qsizetype cipherSize = section.size() - kMinimumSectionSize;
    const char *cipherText = section.constData() + kNonceSize;
    QByteArray tag = section.right(kTagSize);
    CipherContext context
        = newContext(false, key, reinterpret_cast<const unsigned char *>(section.constData()));
    unsigned char last[16];
    int finalLength = 0;
    const bool verified
        = update(context.get(), false, associatedData.constData(), associatedData.size(), nullptr)
        && update(context.get(), false, cipherText, cipherSize, plain)
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1
        && EVP_DecryptFinal_ex(context.get(), last, &finalLength) == 1;
    if (!verified)
        throw MrvAuthenticationException(mrv_messages::authenticationFailed());
}

void MrvSectionCipher::openTo(const QByteArray &section, const ProjectKey &key,
    const QByteArray &associatedData, QIODevice &out)
{
    if (section.size() < kMinimumSectionSize)
        throw MrvFormatException(mrv_messages::damagedSection());
    constexpr qsizetype kPiece = 1 << 20;
    const qsizetype cipherSize = section.size() - kMinimumSectionSize;
    const char *cipherText = section.constData() + kNonceSize;
    QByteArray tag = section.right(kTagSize);
    CipherContext context
        = newContext(false, key, reinterpret_cast<const unsigned char *>(section.constData()));
    if (!update(context.get(), false, associatedData.constData(), associatedData.size(), nullptr))
        throw MrvAuthenticationException(mrv_messages::authenticationFailed());
    QByteArray plain(std::min(kPiece, cipherSize), Qt::Uninitialized);
    for (qsizetype done = 0; done < cipherSize;) {
        const qsizetype length = std::min(kPiece, cipherSize - done);
        if (!update(context.get(), false, cipherText + done, length, plain.data()))
            throw MrvAuthenticationException(mrv_messages::authenticationFailed());
        if (out.write(plain.constData(), length) != length) {
            throw FileWriteException(
                QStringLiteral("Не удалось распаковать историю версий: %1").arg(out.errorString()));
        }
        done += length;
    }
    int finalLength = 0;
    unsigned char last[16];
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), last, &finalLength) != 1)
        throw MrvAuthenticationException(mrv_messages::authenticationFailed());
}

} // namespace morvane
