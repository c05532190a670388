// The bytes of one XML part of a Word package as UTF-8, for the tag scanner and the XML reader.
// XML lets a part be stored in any encoding: a byte order mark, or the way "<" is written in its
// first bytes, tells UTF-16 and UTF-32, and otherwise the XML declaration names the encoding (UTF-8
// when it names none). Word writes UTF-8, other writers UTF-16 as well. The encoding is decided
// here alone, once: a part stored in UTF-8 goes on as it is, any other is decoded, and the XML
// reader is told to take what it is handed as UTF-8 whatever the declaration says (see
// DocxXmlPart), so that what the scanner counts, the limits hold and the reader reads is one text.
// A declaration that does not end within its first kilobyte, a part in an encoding the program
// does not know, or one whose bytes are no text in its encoding, is refused with
// WordFormatException.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace morvane {

class DocxPartDecoder
{
public:
    // The most bytes of the file's text (in UTF-8) a declaration may take, after a byte order
    // mark: a declaration is a line of a hundred bytes or so.
    static constexpr qsizetype kMaxDeclarationBytes = 1024;

    // `where` names the part in its refusals (word_messages::inPart).
    explicit DocxPartDecoder(QString where);

    // The text of the next bytes of the part, in UTF-8; `end` once the part has ended, with no
    // bytes. The first bytes are held back until they tell the encoding, and the end of a
    // character that goes on in the next bytes waits for them.
    QByteArray utf8(QByteArrayView bytes, bool end = false);
    // Once the encoding is decided: the most bytes the part can take when its text takes
    // `textBytes` in UTF-8 (as many in UTF-8; twice as many and a byte order mark in UTF-16, four
    // times in UTF-32); -1 before, and for encodings whose characters vary in length.
    qint64 mostStoredBytesFor(qint64 textBytes) const;
    // Once the encoding is decided: the bytes of one code unit of it (two in UTF-16, four in
    // UTF-32, one in UTF-8 and in the encodings of a byte or more a character); 0 before.
    int codeUnitBytes() const;

private:
    // Decides the encoding from the bytes held so far; false while they cannot tell it yet.
    bool decide(bool end);
    QByteArray decode(QByteArrayView bytes, bool end);
    [[noreturn]] void refuse() const;

    QString m_part;
    bool m_decided = false;
    QByteArray m_head;
    std::optional<QStringDecoder> m_decoder;
    QString m_encoding;
    // Whether the part goes on as it is (UTF-8).
    bool m_asItIs = false;
    // For UTF-16 and UTF-32: the size of a code unit, to find a part cut inside one.
    int m_unit = 0;
    qint64 m_bytes = 0;
    // A high surrogate that ended the last piece, waiting for its pair.
    QString m_pending;
    QStringEncoder m_encoder;
};

} // namespace morvane
