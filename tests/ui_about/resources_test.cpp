/*
 * Checks a bitmap, a PNG and a Windows icon file, partly as Qt decodes them and partly as raw
 * bytes at fixed header offsets. The bytes come from readAll and go through the little-endian
 * helpers, which rely on the caller for a valid offset, so each byte-level test asserts a minimum
 * size first. The icon file is read from a folder on disk, the other two from Qt's resources. The
 * last test ties both icons together by comparing them pixel by pixel.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace {

// A failed open is recorded without ending the test; the empty result then stops the caller at its
// size assertion.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

quint32 u32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint8 u8(const QByteArray& bytes, int at) {
    return static_cast<quint8>(bytes.at(at));
}

TEST(Resources, LogoIsAnUncompressed24BitBitmapOf210By55At72Dpi) {
    EXPECT_EQ(QPixmap(QStringLiteral(":/tembrel/logo.bmp")).size(), QSize(210, 55));
    const QByteArray bmp = readAll(QStringLiteral(":/tembrel/logo.bmp"));
    // The 14-byte file header and the 40-byte info header, which hold every field read below.
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(u32(bmp, 18), 210u);
    // A positive height means rows stored bottom up; a top-down bitmap has a negative one and
    // would fail here as a huge unsigned number.
    EXPECT_EQ(u32(bmp, 22), 55u);
    EXPECT_EQ(u16(bmp, 28), 24) << "bits per pixel";
    EXPECT_EQ(u32(bmp, 30), 0u) << "compression";
    // 72 pixels per inch, in pixels per metre.
    EXPECT_EQ(u32(bmp, 38), 2835u);
    // 72 / 0.0254 is 2834.6, rounded to 2835.
    EXPECT_EQ(u32(bmp, 42), 2835u);
    // Rows of 210 * 3 bytes padded to 632.
    EXPECT_EQ(bmp.size(), static_cast<int>(u32(bmp, 10)) + 632 * 55);
}

TEST(Resources, IconIs32By32WithATransparentGround) {
    const QImage icon(QStringLiteral(":/tembrel/icon.png"));
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(icon.pixelColor(31, 31).alpha(), 0);
    QList<QRgb> colours;
    bool opaqueSeen = false;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor c = icon.pixelColor(x, y);
            if (c.alpha() == 255) {
                opaqueSeen = true;
                if (!colours.contains(c.rgb())) {
                    colours.push_back(c.rgb());
                }
            } else {
                EXPECT_EQ(c.alpha(), 0) << "a pixel is either drawn or transparent";
            }
        }
    }
    EXPECT_TRUE(opaqueSeen);
    // The Windows icon has a 16-colour palette and must show the same picture, so the PNG may use
    // no more.
    EXPECT_LE(colours.size(), 16);
    for (const QRgb colour : {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 255, 0)}) {
        EXPECT_TRUE(colours.contains(colour)) << std::hex << colour;
    }
}

// The Windows icon: one 32 x 32 image of 16 colours at 4 bits per pixel with its mask, the
// same picture as the PNG.
TEST(Resources, WindowsIconHoldsTheSamePictureIn16Colours) {
    const QString path = QStringLiteral(TEMBREL_RESOURCES_DIR "/tembrel.ico");
    const QByteArray ico = readAll(path);
    // A 6-byte header, one 16-byte directory entry and the image's own 40-byte header.
    ASSERT_GE(ico.size(), 22 + 40);
    EXPECT_EQ(u16(ico, 0), 0);
    EXPECT_EQ(u16(ico, 2), 1) << "type icon";
    EXPECT_EQ(u16(ico, 4), 1) << "one image";
    EXPECT_EQ(u8(ico, 6), 32);
    EXPECT_EQ(u8(ico, 7), 32);
    EXPECT_EQ(u8(ico, 8), 16) << "colours";
    EXPECT_EQ(u16(ico, 12), 4) << "bits per pixel";
    const int image = static_cast<int>(u32(ico, 18));
    // Same field as at offset 28 of the bitmap, without the 14-byte file header that an icon image
    // lacks.
    EXPECT_EQ(u16(ico, image + 14), 4);
    // Colour image (32 rows of 16 bytes) and mask (32 rows of 4 bytes) after the palette.
    EXPECT_EQ(ico.size(), image + 40 + 16 * 4 + 32 * 16 + 32 * 4);

    QImageReader reader(path, "ico");
    // A failed read gives a null image and converting that stays null, so the assertion below
    // still catches it.
    const QImage fromIco = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(fromIco.isNull()) << reader.errorString().toStdString();
    const QImage fromPng =
        QImage(QStringLiteral(":/tembrel/icon.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(fromIco.size(), fromPng.size());
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor a = fromIco.pixelColor(x, y);
            const QColor b = fromPng.pixelColor(x, y);
            ASSERT_EQ(a.alpha(), b.alpha()) << x << "," << y;
            // The colour stored under a transparent pixel is invisible and may differ between the
            // formats.
            if (a.alpha() != 0) {
                ASSERT_EQ(a.rgb(), b.rgb()) << x << "," << y;
            }
        }
    }
}

}  // namespace
