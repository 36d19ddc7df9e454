// Renders the workbench's SVG pictures into the PNG files that the program
// loads, and writes the resource collection that lists them.
//
// usage: ferroscope_svgrender SVG_DIR PNG_DIR QRC_FILE
//
// A picture named name_WxH.svg becomes name_WxH.png of W x H pixels; a name
// without a size becomes a 128 x 128 picture. The collection puts every
// picture under the resource prefix "/images": those of SVG_DIR itself in the
// folder "images/", so the program reaches them as ":/images/images/<name>.png",
// and those of a subfolder SVG_DIR/<sub> in the folder "<sub>/"
// (":/images/<sub>/<name>.png").
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>
#include <cstdio>

namespace {

constexpr int kDefaultSize = 128;

QSize sizeFromName(const QString &baseName)
{
    static const QRegularExpression sizeSuffix(QStringLiteral("_(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch m = sizeSuffix.match(baseName);
    if (!m.hasMatch())
        return QSize(kDefaultSize, kDefaultSize);
    return QSize(m.captured(1).toInt(), m.captured(2).toInt());
}

bool render(const QString &svgPath, const QString &pngPath, const QSize &size)
{
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgrender: cannot read %s\n", qPrintable(svgPath));
        return false;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    if (!image.save(pngPath, "PNG")) {
        std::fprintf(stderr, "svgrender: cannot write %s\n", qPrintable(pngPath));
        return false;
    }
    return true;
}

// The resource folder of the pictures of SVG_DIR itself.
const QString kTopFolder = QStringLiteral("images");

bool writeCollection(const QString &qrcPath, const QString &pngDir, const QStringList &pngNames)
{
    QSaveFile file(qrcPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString folder = QFileInfo(qrcPath).absoluteDir().relativeFilePath(pngDir);
    QTextStream out(&file);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
    // Each name is its path below PNG_DIR, which is also its resource path.
    for (const QString &name : pngNames)
        out << "  <file alias=\"" << name << "\">" << folder << '/' << name << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    out.flush();
    return file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    // Painting needs a GUI application, never a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: ferroscope_svgrender SVG_DIR PNG_DIR QRC_FILE\n");
        return 2;
    }
    const QDir svgDir(args.at(1));
    const QString pngDir = QDir(args.at(2)).absolutePath();
    if (!QDir().mkpath(pngDir)) {
        std::fprintf(stderr, "svgrender: cannot create %s\n", qPrintable(pngDir));
        return 1;
    }
    // The top folder first, then one resource folder per subfolder.
    QStringList folders{QString()};
    folders << svgDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList pngNames;
    for (const QString &sub : folders) {
        const QDir dir(sub.isEmpty() ? svgDir.path() : svgDir.filePath(sub));
        const QString folder = sub.isEmpty() ? kTopFolder : sub;
        if (!QDir().mkpath(pngDir + '/' + folder)) {
            std::fprintf(stderr, "svgrender: cannot create %s/%s\n", qPrintable(pngDir), qPrintable(folder));
            return 1;
        }
        for (const QString &svg : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
            const QString base = QFileInfo(svg).completeBaseName();
            const QString png = folder + '/' + base + QStringLiteral(".png");
            if (!render(dir.filePath(svg), pngDir + '/' + png, sizeFromName(base)))
                return 1;
            pngNames << png;
        }
    }
    if (pngNames.isEmpty()) {
        std::fprintf(stderr, "svgrender: no picture in %s\n", qPrintable(svgDir.path()));
        return 1;
    }
    if (!writeCollection(QDir(args.at(3)).absolutePath(), pngDir, pngNames)) {
        std::fprintf(stderr, "svgrender: cannot write %s\n", qPrintable(args.at(3)));
        return 1;
    }
    return 0;
}
