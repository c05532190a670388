/*
 * Feeds values into one running OpenSSL SHA-256 context and reads the digest out at the end. Byte
 * and text pieces go through the number overload for their length and then through `feed`, so the
 * order of the calls is part of the result.
 */
#include "core/base/content_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace morvane {

// OpenSSL's own SHA-256 uses the processor's hashing instructions where it has them: on a long
// book it is several times faster than a portable one.
struct ContentDigest::Context
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

ContentDigest::ContentDigest()
    : m_context(std::make_unique<Context>())
{
    // If this throws, the already built `m_context` member still frees the OpenSSL context.
    if (!m_context->context || EVP_DigestInit_ex(m_context->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

ContentDigest::~ContentDigest() = default;

void ContentDigest::feed(const void *data, qsizetype size)
{
    // An empty piece adds no bytes here, but its length of 0 has already been counted.
    if (size > 0)
        EVP_DigestUpdate(m_context->context, data, size_t(size));
}

ContentDigest &ContentDigest::add(QByteArrayView bytes)
{
    add(qint64(bytes.size()));
    feed(bytes.data(), bytes.size());
    return *this;
}

ContentDigest &ContentDigest::add(QStringView text)
{
    // The length is in code units, not bytes: "ab" adds the number 2 and then four bytes.
    add(qint64(text.size()));
    feed(text.utf16(), text.size() * qsizetype(sizeof(char16_t)));
    return *this;
}

ContentDigest &ContentDigest::add(qint64 number)
{
    feed(&number, sizeof number);
    return *this;
}

ContentDigest &ContentDigest::add(double number)
{
    // The bytes are hashed, not the value, so 0.0 and -0.0 give different digests.
    feed(&number, sizeof number);
    return *this;
}

QByteArray ContentDigest::result()
{
    QByteArray digest(kSize, Qt::Uninitialized);
    unsigned int size = 0;
    // Finalising ends the context's run, so the digest can be taken only once.
    EVP_DigestFinal_ex(m_context->context, reinterpret_cast<unsigned char *>(digest.data()), &size);
    digest.truncate(int(size));
    return digest;
}

} // namespace morvane
