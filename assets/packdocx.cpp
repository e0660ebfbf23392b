// Packs a built-in Word template from its readable sources in assets/templates/: every part as
// it stands there, XML without the line breaks and indentation between elements, plus the
// placeholder picture of the photo frame, drawn here so that no binary lives in the sources.
// The build runs it; the same sources always give the same bytes.
//
//   formbridge-packdocx OUTPUT SOURCE_FOLDER PART...

#include "base/error.h"
#include "package/zipwriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// The part the photo cell's picture relationship points to (word/_rels/document.xml.rels).
const QString picturePart = QStringLiteral("word/media/image1.png");

// The photo frame's proportions (1303020 x 1760220 EMU), small: the generator replaces the
// picture by the person's photo, and a form without photo drops it.
constexpr int pictureWidth = 120;
constexpr int pictureHeight = 162;

[[noreturn]] void fail(const QString &message)
{
    throw cadre::Error(message);
}

QByteArray readSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// White space that holds a line break between two tags is layout of the source file. Text of
// the form never spans lines in the sources, so nothing else is touched.
QByteArray compactXml(const QByteArray &xml, const QString &path)
{
    static const QRegularExpression layout(QStringLiteral(">[ \\t\\r]*\\n[ \\t\\r\\n]*<"));
    const QByteArray compact =
        QString::fromUtf8(xml).replace(layout, QStringLiteral("><")).toUtf8();
    QXmlStreamReader reader(compact);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        fail(QStringLiteral("%1:%2: %3")
                 .arg(path)
                 .arg(reader.lineNumber())
                 .arg(reader.errorString()));
    return compact;
}

bool isXmlPart(const QString &name)
{
    return name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"));
}

QByteArray placeholderPicture()
{
    QImage image(pictureWidth, pictureHeight, QImage::Format_RGB32);
    image.fill(QColor(0xf2, 0xf2, 0xf2));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        fail(QStringLiteral("cannot encode the placeholder picture"));
    return png;
}

cadre::PackageParts collectParts(const QString &folder, const QStringList &names)
{
    cadre::PackageParts parts;
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray bytes = readSource(path);
        parts.insert(name, isXmlPart(name) ? compactXml(bytes, path) : bytes);
    }
    parts.insert(picturePart, placeholderPicture());
    return parts;
}

void writeOutput(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.size() < 3) {
        std::fputs("usage: formbridge-packdocx OUTPUT SOURCE_FOLDER PART...\n", stderr);
        return 2;
    }
    try {
        const QString output = arguments.takeFirst();
        const QString folder = arguments.takeFirst();
        writeOutput(output, cadre::writePackage(collectParts(folder, arguments)));
    } catch (const cadre::Error &error) {
        std::fprintf(stderr, "formbridge-packdocx: %s\n", error.what());
        return 1;
    }
    return 0;
}
