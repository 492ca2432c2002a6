// The box sums and what is made of them keep their bits: over generated
// stacks (float pixels not whole, 16- and 32-bit pixels, shifted images),
// every box sum (clipped or not), rectangle mean, box sum interpolated over
// a stack's energies, and a block's values (fluorescence, the I0 sums
// interpolated, a dark image and dark areas) are hashed and held against a
// constant. Every reader of a box takes the one sum of its pixels and every
// interpolation over a stack the one line, so a change in either moves the
// fast readings and their plain twins together; only the constant sees it.
// The inputs are made with +, -, *, / only, and fluorescence's values are
// quotients, so the hash does not hang on the maths library.
//
// The block's point formulas of StackAbsorption are held the same way, for
// each divisor a block may take (the I0 stack's sums above; the measured
// total I0, an I0 that counts as 1, the pixel count) and for transmission's
// quotient, which comes before the logarithm.
//
// Where a digest differs, the test names what moved (the box sums or the
// rectangle means of an image, the sums interpolated over a stack, the
// blocks' values), the image or part where each first moved and the first
// value that moved with its old and new bits, from a table of the values'
// hashes image by image, data/BoxSumsDigestTable.txt; run it with
// DIGEST_TABLE_OUT=<file> to write that table for the present build (see
// Digests::Ledger).

#include <QtTest>

#include "common/Digest.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "mainwindow/StackAbsorption.h"

#include <memory>

using Digests::Lcg;

namespace {

constexpr int width = 23;
constexpr int height = 17;

// An image of the kind with pixels drawn from r: floats of magnitudes from
// 1e-4 to 1e5, so that a box's sum rounds in double and its order shows;
// integers near the top of their range, so that the sums are large.
TiffData *image(Lcg &r, int kind, double energy)
{
    QList<double> v;
    for (int k = 0; k < width * height; k++) {
        const double u = r.uniform();
        if (kind == TiffData::TextF32)
            v.append((1000 * u - 100) * (r.below(3) == 0 ? 1e-7 : (r.below(2) == 0 ? 1.0 : 100.0)));
        else if (kind == TiffData::ImgU32)
            v.append(4294967295.0 - 60000 * u);
        else
            v.append(65535 - 30000 * u);
    }
    TiffData *d = ImageFixtures::makeRecord(kind, width, height, v);
    d->energy = energy;
    return d;
}

// A stack of 5 images of the kind, energies rising unevenly, some shifted.
QList<TiffData *> stack(Lcg &r, int kind, double first)
{
    QList<TiffData *> s;
    double e = first;
    for (int k = 0; k < 5; k++) {
        s.append(image(r, kind, e));
        e += 7.5 + 10 * r.uniform();
    }
    s[1]->shiftX = 2;
    s[3]->shiftY = -1;
    s[4]->shiftX = -3;
    s[4]->shiftY = 2;
    return s;
}

// Box sums of every image at generated places and half sizes, boxes past
// the edges among them, and rectangle means.
void boxes(Lcg &r, const QList<TiffData *> &images, Digests::Ledger &d)
{
    for (qsizetype i = 0; i < images.size(); i++) {
        const TiffData *img = images.at(i);
        d.input(QStringLiteral("I1 image %1").arg(i));
        for (int k = 0; k < 60; k++) {
            const int x = r.below(width + 6) - 3;
            const int y = r.below(height + 6) - 3;
            const int hw = r.below(7) - 1;
            const int hh = r.below(6);
            d.field(QStringLiteral("boxSum"));
            d.num(img->boxSum(x, y, hw, hh));
            const int rw = r.below(9);
            const int rh = r.below(7);
            d.field(QStringLiteral("rectMean"));
            d.num(img->rectMean(QRectF(x + 0.25, y + 0.75, rw, rh)));
        }
    }
}

// What both tests read their stacks with: fluorescence, a dark image and
// exposures of their own.
void setDarkAndExposures(StackAbsorption &a, const TiffData *dark, const QList<double> &d1, const QList<double> &d0)
{
    a.imageWidth = width;
    a.imageHeight = height;
    a.fluorescence = true;
    a.dark = dark;
    a.darkExpMs = 13;
    a.i1ExpMs = 0.75;
    a.i0ExpMs = 0.5;
    a.i1DarkValues = &d1;
    a.i0DarkValues = &d0;
}

// The spectra of `count` blocks at generated places and half sizes.
void blockSpectra(Lcg &r, const StackAbsorption &a, int count, Digests::Ledger &d)
{
    for (int k = 0; k < count; k++) {
        const int x = r.below(width);
        const int y = r.below(height);
        const int hw = r.below(4);
        const int hh = r.below(3);
        d.input(QStringLiteral("block %1 at (%2, %3), half sizes %4 x %5").arg(k).arg(x).arg(y).arg(hw).arg(hh));
        d.field(QStringLiteral("rawXafsAt"));
        d.points(a.rawXafsAt(x, y, hw, hh).points);
    }
}

// The table of the set written when asked for; a digest that moved says
// what moved.
QByteArray digestMessage(Digests::Ledger &d, const QString &set, quint64 expected)
{
    d.writeTable(set);
    return QStringLiteral("digest %1: %2")
        .arg(d.h())
        .arg(d.whatMoved(QStringLiteral(LUMETRA_TEST_DATA_DIR "/BoxSumsDigestTable.txt"), set, expected))
        .toLocal8Bit();
}

} // namespace

class BoxSumsDigestTest : public QObject
{
    Q_OBJECT

private slots:
    void sumsKeepTheirBits_data();
    void sumsKeepTheirBits();
    void pointFormulasKeepTheirBits_data();
    void pointFormulasKeepTheirBits();
};

void BoxSumsDigestTest::sumsKeepTheirBits_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("float pixels") << int(TiffData::TextF32) << Q_UINT64_C(2394432060068917556);
    QTest::newRow("16-bit pixels") << int(TiffData::ImgU16) << Q_UINT64_C(12665487301631430436);
    QTest::newRow("32-bit pixels") << int(TiffData::ImgU32) << Q_UINT64_C(9366131954955651016);
}

void BoxSumsDigestTest::sumsKeepTheirBits()
{
    QFETCH(int, kind);
    QFETCH(quint64, expected);
    const QString set = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    Lcg r(20260314 + quint64(kind));
    QList<TiffData *> i1 = stack(r, kind, 8950.25);
    QList<TiffData *> i0 = stack(r, kind, 8940.5);
    std::unique_ptr<TiffData> dark(image(r, kind, 0));
    Digests::Ledger d;
    boxes(r, i1, d);

    // Box sums interpolated over the I0 stack at energies between its
    // images, on them and past both ends.
    d.input(QStringLiteral("the I0 stack"));
    d.field(QStringLiteral("stackBoxSumAt"));
    for (int k = 0; k < 40; k++) {
        const double e = 8920 + 90 * r.uniform();
        const int x = r.below(width);
        const int y = r.below(height);
        const int half = r.below(4);
        d.num(stackBoxSumAt(i0, e, x, y, half, half));
    }
    d.num(stackBoxSumAt(i0, i0[2]->energy, 4, 5, 1, 2));

    // A block's values, the I0 sums interpolated to each I1 image's energy.
    QList<double> d1, d0;
    for (int k = 0; k < 5; k++) {
        d1.append(3 * r.uniform());
        d0.append(5 * r.uniform());
    }
    StackAbsorption a;
    a.i1 = &i1;
    a.i0 = &i0;
    setDarkAndExposures(a, dark.get(), d1, d0);
    blockSpectra(r, a, 40, d);

    clearImageStack(i1);
    clearImageStack(i0);
    const QByteArray message = digestMessage(d, set, expected);
    QVERIFY2(d.h() == expected, message.constData());
}

namespace {
enum PointFormula { ByTotalI0, ByAnI0OfOne, ByPixelCount, TransmissionQuotient };
}

void BoxSumsDigestTest::pointFormulasKeepTheirBits_data()
{
    QTest::addColumn<int>("formula");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("divided by the total I0") << int(ByTotalI0) << Q_UINT64_C(662284781416615408);
    QTest::newRow("divided by an I0 of 1") << int(ByAnI0OfOne) << Q_UINT64_C(11210099469017862986);
    QTest::newRow("divided by the pixel count") << int(ByPixelCount) << Q_UINT64_C(8577277384316997207);
    QTest::newRow("quotients of transmission") << int(TransmissionQuotient) << Q_UINT64_C(2440091154917748205);
}

void BoxSumsDigestTest::pointFormulasKeepTheirBits()
{
    QFETCH(int, formula);
    QFETCH(quint64, expected);
    const QString set = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    Lcg r(20260316 + quint64(formula));
    Digests::Ledger d;
    if (formula == TransmissionQuotient) {
        // Sums and divisors of either sign, zeros among them (no quotient
        // then, -1).
        for (int k = 0; k < 8; k++) {
            d.input(QStringLiteral("quotients %1").arg(k));
            d.field(QStringLiteral("transmissionQuotient"));
            for (int j = 0; j < 16; j++) {
                const double t = r.below(8) == 0 ? 0.0 : 70000 * r.uniform() - 5000;
                const double dv = r.below(8) == 0 ? 0.0 : 90000 * r.uniform() - 5000;
                d.num(StackAbsorption::transmissionQuotient(t, dv));
            }
        }
    } else {
        QList<TiffData *> i1 = stack(r, TiffData::ImgU16, 8950.25);
        std::unique_ptr<TiffData> dark(image(r, TiffData::ImgU16, 0));
        QList<double> d1, d0;
        for (int k = 0; k < 5; k++) {
            d1.append(3 * r.uniform());
            d0.append(5 * r.uniform());
        }
        // A total I0 one point short of the stack: the last image's divisor
        // is 0, and its value 1.
        Spectrum total;
        for (int k = 0; k < 4; k++)
            total.append(QPointF(k, 60000 + 5000 * r.uniform()));
        StackAbsorption a;
        a.i1 = &i1;
        setDarkAndExposures(a, dark.get(), d1, d0);
        a.totalI0 = formula == ByTotalI0 ? &total : nullptr;
        a.useI0 = formula != ByPixelCount;
        blockSpectra(r, a, 20, d);
        clearImageStack(i1);
    }
    const QByteArray message = digestMessage(d, set, expected);
    QVERIFY2(d.h() == expected, message.constData());
}

QTEST_GUILESS_MAIN(BoxSumsDigestTest)
#include "BoxSumsDigestTest.moc"
