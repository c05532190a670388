#include "docx_fixtures.h"

#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_package_reader.h"

namespace morvane::test {

QList<HeldMarkup> heldMarkup()
{
    using R = DocxPackageReader;
    return {
        { "a comment", "<!--", "-->", R::kMaxCommentBytes,
            word_messages::commentTooLong(R::kMaxCommentBytes) },
        { "an instruction", "<?mso-application ", "?>", R::kMaxCommentBytes,
            word_messages::instructionTooLong(R::kMaxCommentBytes) },
        { "a CDATA section", "<![CDATA[", "]]>", R::kMaxCdataBytes,
            word_messages::cdataTooLong(R::kMaxCdataBytes) },
    };
}

QByteArray compoundFile(const QStringList &streams)
{
    // The header: signature, minor and major version, byte order mark, sector shift; the rest
    // of the 512 bytes is not read by the import.
    QByteArray file("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.append(QByteArray(16, '\0'));
    file.append(QByteArray::fromHex("3e000300feff0900"));
    file.append(QByteArray(512 - file.size(), '\0'));
    // One directory entry of 128 bytes a stream: the name in UTF-16, its length in bytes.
    for (const QString &stream : streams) {
        QByteArray entry(128, '\0');
        const QByteArray name(reinterpret_cast<const char *>(stream.utf16()), stream.size() * 2);
        entry.replace(0, name.size(), name);
        entry[64] = char(name.size() + 2);
        entry[66] = 2; // a stream
        file.append(entry);
    }
    return file.append(QByteArray(4096, '\0'));
}

} // namespace morvane::test
