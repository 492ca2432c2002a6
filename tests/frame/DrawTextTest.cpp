/*
 * Checks DrawText on painters over white QImages. fittedPointSize is tested as a plain function
 * over table rows, and drawFittedText and drawRotatedText are tested for what they leave on the
 * painter, what they return and where their ink lands. The rows treat the measured size as the
 * text's size at 10 points: the result scales 10 by the smaller box-to-measured ratio and is then
 * held to a positive cap.
 */
#include "frame/DrawText.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// Pixels of `img` that are not white outside `box` widened by `spare`.
int inkOutside(const QImage &img, const QRect &box, int spare)
{
    // Widens the box by spare on every side; box (50, 25, 30, 13) with spare 1 gives room (49, 24,
    // 32, 15), so only pixels beyond that ring count.
    const QRect room = box.adjusted(-spare, -spare, spare, spare);
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += !room.contains(x, y) && img.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
}

} // namespace

class DrawTextTest : public QObject
{
    Q_OBJECT
private slots:
    void fittedSize_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<QSizeF>("measured");
        QTest::addColumn<double>("maxPt");
        QTest::addColumn<double>("size");
        // With nothing measured the size stays at 10, lowered to a cap below it; a cap of 0 means
        // no cap.
        QTest::newRow("empty text, no cap") << QSizeF(50, 20) << QSizeF(0, 0) << 0.0 << 10.0;
        QTest::newRow("empty text, smaller cap") << QSizeF(50, 20) << QSizeF(0, 0) << 8.0 << 8.0;
        QTest::newRow("empty text, larger cap") << QSizeF(50, 20) << QSizeF(0, 0) << 15.0 << 10.0;
        // Box 90 x 60 over 30 x 15 gives ratios 3 and 4; the smaller makes 10 x 3 = 30, which a
        // cap of 12 brings down to 12.
        QTest::newRow("allows 30, capped at 12") << QSizeF(90, 60) << QSizeF(30, 15) << 12.0 << 12.0;
        QTest::newRow("allows 30, no cap") << QSizeF(90, 60) << QSizeF(30, 15) << 0.0 << 30.0;
        // Ratios 10 and 1: the height wins and the size stays 10.
        QTest::newRow("height limits") << QSizeF(300, 15) << QSizeF(30, 15) << 0.0 << 10.0;
        // Ratios 0.5 and 4 give 5, below the cap of 16, so the cap has no effect.
        QTest::newRow("shrinks") << QSizeF(15, 60) << QSizeF(30, 15) << 16.0 << 5.0;
        // A zero measured height yields 10, not the 20 the width ratio alone would give.
        QTest::newRow("zero height measured") << QSizeF(60, 5) << QSizeF(30, 0) << 0.0 << 10.0;
    }
    void fittedSize()
    {
        QFETCH(QSizeF, box);
        QFETCH(QSizeF, measured);
        QFETCH(double, maxPt);
        QTEST(DrawText::fittedPointSize(box, measured, maxPt), "size");
    }

    void fittedTextRestoresFontAndReturnsMeasurement()
    {
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        DrawText dt;
        QFont f;
        f.setPointSize(23);
        QFont ten(f);
        ten.setPointSize(10);
        p.setFont(ten);
        // The expected result is the text's bounding rectangle in the 10-point font, measured in a
        // box large enough not to wrap.
        const QRectF expected =
            p.boundingRect(QRectF(0, 0, 5000, 5000), Qt::AlignLeft | Qt::AlignTop, "123.5");

        // The box has negative width and height and the font is 23 points, yet the call returns
        // the 10-point measurement and leaves f on the painter, not the 10-point font it held.
        const QRectF got = dt.drawFittedText(&p, QRectF(150, 80, -100, -40), f,
                                             Qt::AlignLeft | Qt::AlignTop, 1, "123.5", 12);
        QCOMPARE(got, expected);
        QCOMPARE(p.font(), f);

        // With 0 where the first call passes 1, the call returns an empty rectangle and still
        // leaves f on the painter.
        const QRectF none = dt.drawFittedText(&p, QRectF(0, 0, 50, 20), f, Qt::AlignLeft, 0, "x", 12);
        QCOMPARE(none, QRectF(0, 0, 0, 0));
        QCOMPARE(p.font(), f);
    }

    // Labels as the plots write them (histogram values with four digits,
    // colour-bar limits with six), fitted into boxes of the sizes the plots
    // give them, in the default font and in every Japanese one (the windows
    // in Japanese use those). Drawn without clipping, a fitted text leaves
    // no ink outside its box: it is shown whole.
    void fittedTextLiesInItsBox_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("default") << QString();
        for (const QString &f : QFontDatabase::families(QFontDatabase::Japanese))
            if (!QFontDatabase::isPrivateFamily(f))
                QTest::newRow(qPrintable(f)) << f;
    }
    void fittedTextLiesInItsBox()
    {
        QFETCH(QString, family);
        QFont f = QApplication::font();
        if (!family.isEmpty())
            f.setFamily(family);
        const QStringList texts{"-0.004273", "-0.08026", "-5.264", "-5.26379", "-0.213351", "0.0001234", "8984.4"};
        DrawText dt;
        QStringList overrun;
        for (const QString &text : texts) {
            // Each text is drawn at 31 lengths from 30 to 120, two thicknesses and two caps, on a
            // fresh image each time so that earlier ink cannot count.
            for (int along = 30; along <= 120; along += 3) {
                for (int across : {13, 20}) {
                    for (double maxPt : {10.0, 16.0}) {
                        QImage img(220, 70, QImage::Format_RGB32);
                        img.fill(Qt::white);
                        QPainter p(&img);
                        p.setPen(Qt::black);
                        const QRect box(50, 25, along, across);
                        dt.drawFittedText(&p, box, f, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, 1, text,
                                          maxPt);
                        p.end();
                        // A pixel of anti-aliasing beside the box is let pass.
                        if (const int ink = inkOutside(img, box, 1))
                            overrun << QStringLiteral("\"%1\" in %2 x %3 (cap %4): %5 pixels outside")
                                           .arg(text).arg(along).arg(across).arg(maxPt).arg(ink);
                    }
                }
            }
        }
        // Only the first ten overruns are printed, which keeps the message short when a font fails
        // at many sizes.
        QVERIFY2(overrun.isEmpty(), qPrintable(overrun.mid(0, 10).join(QLatin1Char('\n'))));
    }

    void rotatedTextRestoresPainter()
    {
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.translate(3, 4);
        // The translation by (3, 4) set before the call must come back unchanged, so any rotation
        // the call applies has to be undone.
        const QTransform before = p.worldTransform();
        DrawText dt;
        QFont f;
        f.setPointSize(7);
        dt.drawRotatedText(&p, 37.5, QRectF(100, 100, 60, 20), f, Qt::AlignCenter, 1, "label", 10,
                           false, QColor());
        QCOMPARE(p.worldTransform(), before);
        QCOMPARE(p.font(), f);
    }

    // The box is centred on (x, y) of the rectangle, its width along the text.
    void rotatedBoxIsCentred_data()
    {
        QTest::addColumn<double>("deg");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        // Box 40 along by 10 across, centred at (100, 60).
        QTest::newRow("0 degrees") << 0.0 << QPoint(118, 60) << QPoint(100, 68);
        // At 90 degrees the long side runs down the image: (100, 78) is within 20 of the centre
        // vertically, while (118, 60) is beyond the 5 across.
        QTest::newRow("90 degrees") << 90.0 << QPoint(100, 78) << QPoint(118, 60);
        QTest::newRow("-90 degrees") << -90.0 << QPoint(100, 42) << QPoint(82, 60);
    }
    void rotatedBoxIsCentred()
    {
        QFETCH(double, deg);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        DrawText dt;
        // With no text, true and red, the rotated box is painted red, which the pixel checks read
        // once the painter has ended.
        dt.drawRotatedText(&p, deg, QRectF(100, 60, 40, 10), QFont(), Qt::AlignCenter, 0, QString(),
                           0, true, Qt::red);
        p.end();
        QCOMPARE(img.pixelColor(100, 60), QColor(Qt::red));
        QCOMPARE(img.pixelColor(inside), QColor(Qt::red));
        QCOMPARE(img.pixelColor(outside), QColor(Qt::white));
    }
};

QTEST_MAIN(DrawTextTest)
#include "DrawTextTest.moc"
