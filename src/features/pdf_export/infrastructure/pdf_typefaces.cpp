#include "features/pdf_export/infrastructure/pdf_typefaces.h"

#include "features/pdf_export/domain/pdf_export_texts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace morvane {

namespace {

struct FaceAsset
{
    const char *path;
    bool sans;
};

// Upright and italic, regular and bold, of the book face; regular and bold of the label face.
constexpr FaceAsset kFaces[] = {
    { "fonts/Literata_400Regular.ttf", false },
    { "fonts/Literata_700Bold.ttf", false },
    { "fonts/Literata_400Regular_Italic.ttf", false },
    { "fonts/Literata_700Bold_Italic.ttf", false },
    { "fonts/Inter_400Regular.ttf", true },
    { "fonts/Inter_700Bold.ttf", true },
};

// The family that a font file adds, registering each distinct file once. Registering the same
// bytes on every export would pile up copies in the font database, which lives as long as the
// program; exports and prints run on workers, hence the lock.
QString registerFace(const QString &path, const QByteArray &bytes)
{
    static QMutex lock;
    static QHash<QByteArray, QString> families;
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    QMutexLocker locker(&lock);
    const auto known = families.constFind(key);
    if (known != families.constEnd())
        return *known;
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList added = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (added.isEmpty())
        throw PdfExportException(PdfExportTexts::unreadableFont(path));
    families.insert(key, added.constFirst());
    return added.constFirst();
}

} // namespace

QByteArray loadBundledAsset(const QString &path)
{
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

PdfTypefaces PdfTypefaces::load(const PdfAssetLoader &loader)
{
    PdfTypefaces faces;
    for (const FaceAsset &face : kFaces) {
        const QString path = QString::fromLatin1(face.path);
        const QByteArray bytes = loader ? loader(path) : QByteArray();
        if (bytes.isEmpty())
            throw PdfExportException(PdfExportTexts::missingFont(path));
        const QString family = registerFace(path, bytes);
        (face.sans ? faces.m_sans : faces.m_serif) = family;
    }
    return faces;
}

QFont PdfTypefaces::font(const PdfTextStyle &style, QPaintDevice *device) const
{
    QFont font(style.typeface == PdfTypeface::sans ? m_sans : m_serif);
    font.setPointSizeF(style.sizePt);
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(style.italic);
    if (style.letterSpacingPt != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacingPt);
    font.setKerning(true);
    // Outlines as drawn, without grid fitting: a PDF is scaled by every reader.
    font.setHintingPreference(QFont::PreferNoHinting);
    return device ? QFont(font, device) : font;
}

} // namespace morvane
