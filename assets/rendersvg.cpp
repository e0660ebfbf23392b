// Renders SVG drawings to PNG files at build time: the Remix icons and our own images.
//
//   formbridge-rendersvg OUTPUT.png INPUT.svg WIDTH HEIGHT [#rrggbb]
//
// With a colour every opaque pixel is painted in it: the icons come black and the style sheet
// shows some of them as they are.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr,
                     "usage: formbridge-rendersvg OUTPUT.png INPUT.svg WIDTH HEIGHT [#rrggbb]\n");
        return 2;
    }
    QSvgRenderer renderer(args.at(2));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "formbridge-rendersvg: cannot read %s\n", qPrintable(args.at(2)));
        return 1;
    }
    QImage image(args.at(3).toInt(), args.at(4).toInt(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
        if (args.size() == 6) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), QColor(args.at(5)));
        }
    }
    if (!image.save(args.at(1), "PNG")) {
        std::fprintf(stderr, "formbridge-rendersvg: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
