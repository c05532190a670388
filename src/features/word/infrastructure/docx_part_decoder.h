// The bytes of one XML part of a Word package as UTF-8, for the tag scanner and the XML reader.
// XML lets a part be stored in any encoding: a byte order mark, or the way "<" is written in its
// first bytes, tells UTF-16 and UTF-32, and otherwise the XML declaration names the encoding (UTF-8
// when it names none). Word writes UTF-8, other writers UTF-16 as well. A part stored in UTF-8 is
// handed on as it is, for the XML reader to decode; any other is decoded here, so that what the
// scanner counts and the limits hold is the text itself, not how it was stored. A part in an
// encoding the program does not know, or whose bytes are no text in its encoding, is refused with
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
    explicit DocxPartDecoder(QString partName);

    // The text of the next bytes of the part, in UTF-8; `end` once the part has ended, with no
    // bytes. The first bytes are held back until they tell the encoding, and the end of a
    // character that goes on in the next bytes waits for them.
    QByteArray utf8(QByteArrayView bytes, bool end = false);
    // Whether the part is decoded here: its text is then UTF-8 whatever encoding its declaration
    // names, and the XML reader must take it as text.
    bool decodes() const { return m_decoder.has_value(); }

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
    // For UTF-16 and UTF-32: the size of a code unit, to find a part cut inside one.
    int m_unit = 0;
    qint64 m_bytes = 0;
    // A high surrogate that ended the last piece, waiting for its pair.
    QString m_pending;
    QStringEncoder m_encoder;
};

} // namespace morvane
