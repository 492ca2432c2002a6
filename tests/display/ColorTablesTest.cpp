/*
 * Checks the colour tables and the code that turns values into display bytes. It covers the line
 * palette and the grey and heat tables filled by buildColorTables, lookups by format (24 grey, 13
 * heat, others unknown), image buffer sizing and wrapping, and the cached 32-bit copy of a picture
 * under the memory budget. It also covers ColorBarSnapshot and ColorTable16, whose fast paths the
 * last two tests hold, byte for byte, to the plain quotient fed to colorBytesOf. All tests share
 * the global tables, which initTestCase builds once and startUpBuildsTablesAndClearsBar rebuilds.
 */
#include "display/ColorBarSnapshot.h"
#include "display/ColorTable16.h"
#include "display/ColorTables.h"
#include "display/ImageBuffer.h"
#include "frame/Globals.h"
#include "frame/MemoryBudget.h"

#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {
// Three bytes from a table or output buffer, read as red, green and blue.
QColor rgb(const uchar *c)
{
    return QColor(c[0], c[1], c[2]);
}
} // namespace

class ColorTablesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { buildColorTables(); }

    void tablesAreFilled()
    {
        QCOMPARE(linePalette.size(), 9);
        QCOMPARE(linePalette.at(3), QColor(255, 200, 0));
        QCOMPARE(linePalette.at(8), QColor(0, 200, 255));
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(greyTable[i]), i);
        // The heat table holds three bytes per entry: red reaches 255 at entry 255, then green
        // climbs one step per entry through 510, then blue through 765; entry 766 reads white, as
        // 765 does.
        QCOMPARE(rgb(heatTable + 3 * 255), QColor(255, 0, 0));
        QCOMPARE(rgb(heatTable + 3 * 256), QColor(255, 1, 0));
        QCOMPARE(rgb(heatTable + 3 * 510), QColor(255, 255, 0));
        QCOMPARE(rgb(heatTable + 3 * 511), QColor(255, 255, 1));
        QCOMPARE(rgb(heatTable + 3 * 765), QColor(255, 255, 255));
        QCOMPARE(rgb(heatTable + 3 * 766), QColor(255, 255, 255));
        QVERIFY(globalColorBar == nullptr);
        QCOMPARE(displayImageFormat, 24);
    }

    void heatLookup_data()
    {
        QTest::addColumn<double>("f");
        QTest::addColumn<QColor>("color");
        // The fraction times 766, truncated, picks the entry: 0.5 gives 383, which is 128 steps
        // into the green ramp, and 0.9999 gives 765. Values below 0 and NaN give black; 1 and
        // above, +inf included, give white.
        QTest::newRow("1.0") << 1.0 << QColor(255, 255, 255);
        QTest::newRow("5.0") << 5.0 << QColor(255, 255, 255);
        QTest::newRow("-1") << -1.0 << QColor(0, 0, 0);
        QTest::newRow("0.5 is entry 383") << 0.5 << QColor(255, 128, 0);
        QTest::newRow("just below 1: entry 765") << 0.9999 << QColor(255, 255, 255);
        QTest::newRow("NaN") << std::nan("") << QColor(0, 0, 0);
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << QColor(255, 255, 255);
    }
    void heatLookup()
    {
        QFETCH(double, f);
        QTEST(rgb(heatColorFor(f)), "color");
        QTEST(rgb(colorLookupFor(13)(f)), "color");
    }

    void greyLookup_data()
    {
        QTest::addColumn<double>("f");
        QTest::addColumn<int>("grey");
        // The grey level is f x 256 truncated, so 0.999 gives 255 and 0.5 gives 128, with 1 and
        // above held at 255 and negatives and NaN at 0.
        QTest::newRow("0.999") << 0.999 << 255;
        QTest::newRow("0.5") << 0.5 << 128;
        QTest::newRow("1.0") << 1.0 << 255;
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("1e300") << 1e300 << 255;
        QTest::newRow("NaN") << std::nan("") << 0;
    }
    void greyLookup()
    {
        QFETCH(double, f);
        QTEST(int(*greyColorFor(f)), "grey");
        QTEST(int(*colorLookupFor(24)(f)), "grey");
    }

    void startUpBuildsTablesAndClearsBar()
    {
        linePalette.clear();
        greyTable[7] = 0;
        // The pointer is only compared with null, never followed; initGlobalDefaults must reset it
        // and refill the emptied palette and the altered grey entry.
        globalColorBar = reinterpret_cast<ColorBar *>(&greyTable[0]); // any non-null value
        initGlobalDefaults();
        QVERIFY(globalColorBar == nullptr);
        QCOMPARE(linePalette.size(), 9);
        QCOMPARE(int(greyTable[7]), 7);
    }

    void lookupForUnknownFormat() { QVERIFY(colorLookupFor(4) == nullptr); }

    void lineColors()
    {
        // Index 9 reads as index 0, and -1 gives the last entry, (0, 200, 255).
        QCOMPARE(lineColor(9), lineColor(0));
        QCOMPARE(lineColor(0), QColor(255, 0, 0));
        QCOMPARE(lineColor(13), QColor(255, 0, 200));
        QCOMPARE(lineColor(-1), QColor(0, 200, 255));
    }

    void buffers_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("stride");
        QTest::addColumn<bool>("allocated");
        // A row is padded to a multiple of four bytes: 5 RGB pixels take 15 bytes and get 16, 5
        // grey ones get 8, and an unknown format counts one byte per pixel.
        QTest::newRow("RGB888 w 5") << 13 << 5 << 2 << 16 << true;
        QTest::newRow("Grey w 5") << 24 << 5 << 2 << 8 << true;
        QTest::newRow("Grey w 8") << 24 << 8 << 1 << 8 << true;
        QTest::newRow("other format counts 1 byte") << 4 << 3 << 1 << 4 << true;
        // Empty or negative sizes still report a stride but allocate nothing; 60000 x 60000 is
        // refused though its stride fits in int, and 0x7fffffff RGB pixels per row report stride
        // 0.
        QTest::newRow("zero width") << 24 << 0 << 10 << 0 << false;
        QTest::newRow("zero height") << 13 << 10 << 0 << 32 << false;
        QTest::newRow("negative height") << 24 << 10 << -3 << 12 << false;
        QTest::newRow("beyond a QImage") << 13 << 60000 << 60000 << 180000 << false;
        QTest::newRow("row beyond int") << 13 << 0x7fffffff << 1 << 0 << false;
    }
    void buffers()
    {
        QFETCH(int, format);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, stride);
        QFETCH(bool, allocated);
        QCOMPARE(imageStride(format, w), stride);
        std::unique_ptr<uchar[]> buf(allocImageBuffer(format, w, h));
        QCOMPARE(buf != nullptr, allocated);
        // A buffer that is made comes zero-filled over stride x height bytes.
        if (buf) {
            for (int i = 0; i < stride * h; ++i)
                QCOMPARE(int(buf[i]), 0);
        }
    }

    void rowAndPixelBytes()
    {
        // rowBytes rounds a byte count up to a multiple of four.
        QCOMPARE(rowBytes(5), 8);
        QCOMPARE(rowBytes(4), 4);
        QCOMPARE(bytesPerPixel(13), 3);
        QCOMPARE(bytesPerPixel(24), 1);
        QCOMPARE(bytesPerPixel(5), 1);
    }

    void imageOverBufferSharesMemory()
    {
        std::unique_ptr<uchar[]> buf(allocImageBuffer(13, 5, 2));
        std::unique_ptr<QImage> img(imageOverBuffer(13, buf.get(), 5, 2));
        QVERIFY(img);
        QCOMPARE(img->format(), QImage::Format_RGB888);
        QCOMPARE(img->bytesPerLine(), 16);
        // The image wraps the buffer without a copy: byte 16 + 3 is the start of row 1 (16-byte
        // stride) plus pixel 1's red byte, and it shows in the image at once.
        buf[16 + 3] = 200; // row 1, pixel 1, red
        QCOMPARE(img->pixelColor(1, 1), QColor(200, 0, 0));
        QCOMPARE(static_cast<const QImage &>(*img).constBits(), buf.get());

        std::unique_ptr<uchar[]> grey(allocImageBuffer(24, 3, 3));
        std::unique_ptr<QImage> g(imageOverBuffer(24, grey.get(), 3, 3));
        QVERIFY(g);
        QCOMPARE(g->format(), QImage::Format_Grayscale8);
        QVERIFY(imageOverBuffer(4, grey.get(), 3, 3) == nullptr);
    }

    void rgb32CacheFollowsThePicture()
    {
        QImage picture(2, 1, QImage::Format_RGB888);
        picture.fill(QColor(10, 20, 30));
        QImage cache;
        qint64 key = 0;
        // The first call converts into cache, returns it and records the picture's cacheKey in
        // key; later calls compare that key to decide whether to convert again.
        const QImage &first = rgb32Cached(picture, cache, key);
        QCOMPARE(&first, &cache);
        QCOMPARE(cache.format(), QImage::Format_RGB32);
        QCOMPARE(cache.pixelColor(1, 0), QColor(10, 20, 30));
        QCOMPARE(key, picture.cacheKey());

        // The same picture again: the converted copy is kept, not rebuilt.
        const uchar *bits = cache.constBits();
        rgb32Cached(picture, cache, key);
        QCOMPARE(cache.constBits(), bits);

        // A changed picture is converted anew.
        picture.setPixelColor(1, 0, QColor(200, 0, 0));
        // setPixelColor gave the picture a new cacheKey, so this call converts again and stores
        // the new key.
        rgb32Cached(picture, cache, key);
        QCOMPARE(cache.pixelColor(1, 0), QColor(200, 0, 0));
        QCOMPARE(key, picture.cacheKey());
    }

    // The 32-bit copy is made only when the memory budget holds it; else
    // the picture itself is drawn, and the copy is tried again next time.
    void rgb32CopyOnlyWhenItsMemoryFits()
    {
        // The guard lifts the test budget on every exit, failed compares included, so later tests
        // run without it.
        const auto unbound = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
        QImage picture(2, 1, QImage::Format_Grayscale8);
        picture.fill(7);
        QImage cache;
        qint64 key = 0;
        // A 2 x 1 RGB32 copy takes 2 x 4 = 8 bytes: with 7 available the picture itself comes back
        // and cache stays null; with exactly 8 the copy is made.
        MemoryBudget::setTestBudget(2 * 4 - 1);
        QCOMPARE(&rgb32Cached(picture, cache, key), &picture);
        QVERIFY(cache.isNull());
        MemoryBudget::setTestBudget(2 * 4);
        QCOMPARE(&rgb32Cached(picture, cache, key), &cache);
        QCOMPARE(cache.format(), QImage::Format_RGB32);
        QCOMPARE(key, picture.cacheKey());
        // The claim ended with the conversion.
        QCOMPARE(MemoryBudget::available(), qint64(2 * 4));
    }

    void snapshotMapping_data()
    {
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("grey");
        QTest::addColumn<QColor>("heat");
        // The rows match a fraction (v - lower) / (upper - lower) looked up in the grey or heat
        // table: 0.45 in 0.2..0.7 is 0.5, giving grey 128 and heat entry 383.
        QTest::newRow("mid of 0.2..0.7") << 0.2 << 0.7 << 0.45 << 128 << QColor(255, 128, 0);
        QTest::newRow("below lower") << 0.2 << 0.7 << 0.1 << 0 << QColor(0, 0, 0);
        QTest::newRow("above upper") << 0.2 << 0.7 << 0.9 << 255 << QColor(255, 255, 255);
        QTest::newRow("equal limits, low v") << 0.5 << 0.5 << 0.1 << 0 << QColor(0, 0, 0);
        // Equal limits give black for every value, and so do infinite values of either sign, not
        // only NaN.
        QTest::newRow("equal limits, high v") << 0.5 << 0.5 << 0.9 << 0 << QColor(0, 0, 0);
        QTest::newRow("NaN value") << 0.0 << 1.0 << nan << 0 << QColor(0, 0, 0);
        QTest::newRow("+inf value") << 0.0 << 1.0 << inf << 0 << QColor(0, 0, 0);
        QTest::newRow("-inf value") << 0.0 << 1.0 << -inf << 0 << QColor(0, 0, 0);
        // With reversed limits, 0.1 lies at (0.1 - 0.8) / (0.2 - 0.8), about 1.17, above the bar,
        // so it is white.
        QTest::newRow("reversed limits") << 0.8 << 0.2 << 0.1 << 255 << QColor(255, 255, 255);
    }
    void snapshotMapping()
    {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, v);
        QFETCH(int, grey);
        QFETCH(QColor, heat);
        // Bytes past those written must stay 9, and colorBytesOf returns the pointer just past its
        // own bytes: one for grey, three for heat.
        uchar out[4] = {9, 9, 9, 9};
        const ColorBarSnapshot g{lower, upper, 24};
        QCOMPARE(g.colorBytesOf(v, out), out + 1);
        QCOMPARE(int(out[0]), grey);
        QCOMPARE(int(out[1]), 9);
        QCOMPARE(g.colorOf(v), QColor(grey, grey, grey));
        const ColorBarSnapshot h{lower, upper, 13};
        QCOMPARE(h.colorBytesOf(v, out), out + 3);
        QCOMPARE(rgb(out), heat);
        QCOMPARE(int(out[3]), 9);
        QCOMPARE(h.colorOf(v), heat);
    }

    void snapshotUnknownFormatWritesNothing()
    {
        uchar out[3] = {7, 7, 7};
        const ColorBarSnapshot s{0, 1, 4};
        // An unknown format writes no byte and returns out unchanged; a table built from it counts
        // no bytes per pixel, and its colorRow writes nothing either.
        QCOMPARE(s.colorBytesOf(0.5, out), out);
        QCOMPARE(int(out[0]), 7);
        QVERIFY(!s.colorOf(0.5).isValid());
        ColorTable16 table(s, 0, 100);
        QCOMPARE(table.bytesPerPixel(), 0);
        const quint16 px[2] = {1, 2};
        QCOMPARE(table.colorRow(px, 2, out), out);
    }

    // Every picture's fraction is the quotient (v - lo) / (hi - lo) as
    // written: over seeded random maps of doubles, random value ranges (some
    // reversed) and random bar limits, the colours through ColorRange are
    // those of the quotient, byte for byte. Half the values lie where the
    // bar changes colour (as a ramp across the range meets it), where
    // another grouping of the quotient (a reciprocal, say) moves a colour;
    // one such value is given as found.
    void fractionIsTheQuotientAsWritten_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("grey") << 24;
        QTest::newRow("heat") << 13;
    }
    void fractionIsTheQuotientAsWritten()
    {
        QFETCH(int, format);
        auto check = [format](double lower, double upper, double lo, double hi, double v) {
            const ColorBarSnapshot s{lower, upper, format};
            uchar viaRange[3] = {};
            uchar asWritten[3] = {};
            // Compares the raw bytes of both colours, so any difference in rounding that moves the
            // fraction across a colour boundary fails.
            s.colorBytesOf(ColorRange(lo, hi).fraction(v), viaRange);
            s.colorBytesOf((v - lo) / (hi - lo), asWritten);
            return std::memcmp(viaRange, asWritten, sizeof viaRange) == 0;
        };
        QVERIFY(check(0, 1, -4.601493298454564, 1.3859683827043645, -3.2683475335090213));
        // Seeded per format, so each run draws the same cases and the 17-digit numbers in a
        // failure message reproduce it.
        QRandomGenerator g(quint32(format) * 7919);
        for (int round = 0; round < 200; ++round) {
            const double lo = 200 * g.generateDouble() - 100;
            // The range width is (0.01..1.01) x 2^k with k in -20..19, from about 1e-8 to about
            // 529000; every fifth round the range is reversed.
            const double hi = lo + (round % 5 == 4 ? -1 : 1) * std::ldexp(g.generateDouble() + 0.01, g.bounded(-20, 20));
            // Every third round uses the full bar 0..1; the others pull the limits in or push them
            // past the ends, lower in -0.1..0.3 and upper in 0.7..1.1.
            const double lower = round % 3 == 0 ? 0.0 : 0.4 * g.generateDouble() - 0.1;
            const double upper = round % 3 == 0 ? 1.0 : 1.1 - 0.4 * g.generateDouble();
            const int steps = format == 24 ? 256 : 766; // the bar's colours
            for (int k = 0; k < 64; ++k) {
                // Odd k puts f on a colour boundary, lower plus a whole number of 1/steps of the
                // limit span; even k draws f in -0.2..1.2, past both ends of the range.
                const double f = k % 2 ? lower + (upper - lower) * g.bounded(steps + 1) / steps
                                       : 1.4 * g.generateDouble() - 0.2;
                const double v = lo + (hi - lo) * f;
                QVERIFY2(check(lower, upper, lo, hi, v),
                         qPrintable(QStringLiteral("bar %1..%2, range %3..%4, v %5")
                                        .arg(lower, 0, 'g', 17).arg(upper, 0, 'g', 17).arg(lo, 0, 'g', 17)
                                        .arg(hi, 0, 'g', 17).arg(v, 0, 'g', 17)));
            }
        }
    }

    // The table path must give exactly the bytes of the per-pixel path for
    // every 16-bit value.
    void table16EqualsPerPixel_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        for (int format : {24, 13}) {
            const char *f = format == 24 ? "grey" : "heat";
            QTest::addRow("%s full range", f) << format << 0.0 << 1.0 << 0.0 << 65535.0;
            QTest::addRow("%s narrow range", f) << format << 0.0 << 1.0 << 1000.0 << 1234.0;
            QTest::addRow("%s limits 0.2..0.7", f) << format << 0.2 << 0.7 << 17.0 << 40000.0;
            QTest::addRow("%s odd limits", f) << format << 0.1 << 0.3 << 3.0 << 59999.0;
            QTest::addRow("%s reversed limits", f) << format << 0.9 << 0.15 << 100.0 << 20000.0;
            // Equal limits, min equal to max and min above max give a zero or negative divisor,
            // which the table must meet exactly as the per-pixel path does.
            QTest::addRow("%s equal limits", f) << format << 0.4 << 0.4 << 0.0 << 500.0;
            QTest::addRow("%s min equals max", f) << format << 0.0 << 1.0 << 300.0 << 300.0;
            QTest::addRow("%s min above max", f) << format << 0.0 << 1.0 << 5000.0 << 10.0;
            QTest::addRow("%s limits beyond the bar", f) << format << -0.3 << 1.4 << 0.0 << 4095.0;
            // Whole limits whose colour boundaries fall on whole values
            // (width 3 x 256 and 5 x 766), and limits that are no whole
            // numbers.
            QTest::addRow("%s boundaries on values", f) << format << 0.0 << 1.0 << 1000.0 << 1000.0 + (format == 24 ? 768 : 3830);
            // Random rows, seeded by format so that their names, which carry the bounds at 17
            // digits, stay the same from run to run; the third has min above max.
            QRandomGenerator g(format);
            for (int k = 0; k < 3; ++k) {
                const double min = 60000 * g.generateDouble() - 1000;
                const double max = min + (k == 2 ? -1 : 1) * (5 + 4000 * g.generateDouble());
                QTest::addRow("%s limits %.17g..%.17g", f, min, max)
                    << format << 0.2 * g.generateDouble() << 1 - 0.2 * g.generateDouble() << min << max;
            }
        }
    }
    void table16EqualsPerPixel()
    {
        QFETCH(int, format);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, min);
        QFETCH(double, max);
        const ColorBarSnapshot s{lower, upper, format};
        // Built once from the snapshot and min..max for all 16-bit values; colorRow must fill
        // bytesPerPixel bytes per pixel and return the pointer just past them.
        const ColorTable16 table(s, min, max);
        const int bpp = s.bytesPerPixel();
        QCOMPARE(table.bytesPerPixel(), bpp);

        std::vector<quint16> px(65536);
        for (int k = 0; k < 65536; ++k)
            px[k] = static_cast<quint16>(k);
        std::vector<uchar> viaTable(65536 * bpp), perPixel(65536 * bpp);
        QCOMPARE(table.colorRow(px.data(), 65536, viaTable.data()), viaTable.data() + 65536 * bpp);
        uchar *out = perPixel.data();
        for (int k = 0; k < 65536; ++k) {
            const double v = px[k];
            // The reference computes each pixel's fraction as written and lets colorBytesOf
            // advance out by its own byte count.
            out = s.colorBytesOf((v - min) / (max - min), out);
        }
        QVERIFY(std::memcmp(viaTable.data(), perPixel.data(), perPixel.size()) == 0);
        // entry(k) points at the bytes of value k; both ends and the middle are checked against
        // the reference.
        for (int k : {0, 1, 32767, 65535})
            QVERIFY(std::memcmp(table.entry(static_cast<quint16>(k)), perPixel.data() + k * bpp, bpp) == 0);
    }
};

QTEST_GUILESS_MAIN(ColorTablesTest)
#include "ColorTablesTest.moc"
