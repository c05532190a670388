#include "features/project/infrastructure/mrv_section_cipher.h"

#include "core/base/background.h"
#include "features/project/infrastructure/mrv_errors.h"

#include <QIODevice>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>
#include <memory>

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
    QByteArray source;
    Spans spans;
    // The spans of `source` put together; `source` itself when it is one span of all of it.
    QByteArray likely;
    qsizetype likelySize = 0;
    // How many first bytes of `likely` are the first bytes of `source`.
    qsizetype sameAsSource = 0;
    ProjectKey key;
    QByteArray associatedData;
    CipherContext context { nullptr, &EVP_CIPHER_CTX_free };
    // nonce | the ciphertext of `likely` as far as the worker came.
    QByteArray section;
    // Written by the worker only; read once it has finished.
    std::vector<CipherContext> before;
    qsizetype encrypted = 0;
    bool failed = false;
    std::atomic<bool> stop { false };
    QFuture<void> worker;

    State(const QByteArray &source, const Spans &wanted, const ProjectKey &key,
        const QByteArray &associatedData)
        : source(source)
        , spans(wanted)
        , key(key)
        , associatedData(associatedData)
    {
        const bool inside = std::all_of(spans.cbegin(), spans.cend(), [&source](const auto &span) {
            return span.first >= 0 && span.second >= 0 && span.first <= source.size()
                && span.second <= source.size() - span.first;
        });
        if (!inside || (spans.size() == 1 && spans.first() == std::pair(qsizetype(0), source.size())))
            spans = { { 0, source.size() } };
        for (const auto &[at, size] : spans)
            likelySize += size;
        if (!spans.isEmpty() && spans.first().first == 0)
            sameAsSource = spans.first().second;
    }

    void gatherLikely()
    {
        if (spans.size() == 1 && spans.first().second == source.size()) {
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
    m_state->worker = runWorker(
        QStringLiteral("morvane-project-pack"), [state = m_state] { state->encryptLikely(); });
}

MrvSectionCipher::Ahead::~Ahead()
{
    m_state->stop = true;
    m_state->worker.waitForFinished();
}

QByteArray MrvSectionCipher::Ahead::seal(
    const QByteArray &plain, const QByteArray &source, qsizetype knownSame)
{
    State &state = *m_state;
    knownSame = source.isSharedWith(state.source) ? std::min(knownSame, state.sameAsSource) : 0;
    // Its work is kept up to the first piece that differs, even when that is the end: the
    // worker is let finish, which it mostly has by now.
    state.worker.waitForFinished();
    if (state.failed)
        return MrvSectionCipher::seal(plain, state.key, state.associatedData);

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
