// AES-256-GCM sealing of one section of a project file: nonce (12) | ciphertext | tag (16).
#pragma once

#include "features/project/domain/project_key.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <utility>

class QIODevice;

namespace morvane {

class AtomicFileWriter;

class MrvSectionCipher
{
public:
    static constexpr qsizetype kNonceSize = 12;
    static constexpr qsizetype kTagSize = 16;
    static constexpr qsizetype kMinimumSectionSize = kNonceSize + kTagSize;

    // A fresh nonce from the system's secure random source for every call.
    static QByteArray seal(
        const QByteArray &plain, const ProjectKey &key, const QByteArray &associatedData);
    // The same in place: `section` holds kNonceSize bytes of room, the plain bytes, then
    // kTagSize bytes of room, and becomes the sealed section; a large section is then never
    // held twice.
    static void sealInPlace(
        QByteArray &section, const ProjectKey &key, const QByteArray &associatedData);
    // Throws MrvFormatException when the section is shorter than kMinimumSectionSize and
    // MrvAuthenticationException when it does not verify under this key and associated data.
    static QByteArray open(
        const QByteArray &section, const ProjectKey &key, const QByteArray &associatedData);
    // The same into `plain`, which holds section.size() - kMinimumSectionSize bytes; on failure
    // it holds bytes that are not to be trusted.
    static void openInto(const QByteArray &section, const ProjectKey &key,
        const QByteArray &associatedData, char *plain);
    // The same, writing the plain bytes to `out` a piece at a time instead of holding them. They
    // are not to be trusted before this returns: on failure `out` holds some of them.
    static void openTo(const QByteArray &section, const ProjectKey &key,
        const QByteArray &associatedData, QIODevice &out);

    // A sealing of plain bytes that are still being made, when bytes they very likely begin with
    // are at hand already (the content archive of a save is the last one with an entry or two
    // changed near its end). Those are encrypted on a worker at once; when the plain bytes are
    // there, the work is kept up to the first piece where the two differ, and only the rest is
    // encrypted. The result is exactly seal() of the plain bytes.
    class Ahead
    {
    public:
        // Parts of a buffer: where each begins and how many bytes it holds.
        using Spans = QList<std::pair<qsizetype, qsizetype>>;

        // Starts encrypting `likely` (kept alive here) under a fresh nonce.
        Ahead(const QByteArray &likely, const ProjectKey &key, const QByteArray &associatedData);
        // The same for the parts `spans` of `source`, one after another: what an archive likely
        // begins with when the entries of files known to change leave it. They are put together
        // on the worker. Spans outside `source` make it encrypt `source` whole.
        Ahead(const QByteArray &source, const Spans &spans, const ProjectKey &key,
            const QByteArray &associatedData);
        // Stops the worker and waits for it.
        ~Ahead();
        Ahead(const Ahead &) = delete;
        Ahead &operator=(const Ahead &) = delete;

        // nonce | ciphertext | tag of `plain`; called once. When the caller knows that `plain`
        // begins with the parts `keptFromSource` of `source`, one after another, and `source` is
        // the very buffer the likely bytes were taken from, as far as those parts are the ones
        // encrypted ahead they are not compared again.
        QByteArray seal(const QByteArray &plain, const QByteArray &source = {},
            const Spans &keptFromSource = {});
        // Once the worker has encrypted what it was given, and until seal() is called, it
        // writes the section into `file` from `at`: a save then finds most of its file written
        // when its plain bytes are complete. Called before seal().
        void writeInto(std::shared_ptr<AtomicFileWriter> file, qint64 at);
        // After seal(): how many first bytes of the section it returned are in that file, where
        // they belong; the rest is the caller's to write.
        qsizetype sectionBytesInFile() const;
        // Whether it seals under `associatedData`: only then is it of use to a sealing.
        bool sealsUnder(const QByteArray &associatedData) const;

        struct State;

    private:
        std::shared_ptr<State> m_state;
    };
};

} // namespace morvane
