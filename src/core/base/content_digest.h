// A SHA-256 of a sequence of values fed one by one: names something large (a chapter's content,
// the inputs of a measurement) in 32 bytes. Every piece goes in with its length first, so that
// ("ab", "c") and ("a", "bc") name different things.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <memory>

namespace morvane {

class ContentDigest
{
public:
    static constexpr int kSize = 32;

    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest &) = delete;
    ContentDigest &operator=(const ContentDigest &) = delete;

    ContentDigest &add(QByteArrayView bytes);
    // The UTF-16 code units as they lie in memory.
    ContentDigest &add(QStringView text);
    ContentDigest &add(qint64 number);
    ContentDigest &add(double number);

    // kSize bytes. Nothing may be added afterwards.
    QByteArray result();

private:
    void feed(const void *data, qsizetype size);

    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace morvane
