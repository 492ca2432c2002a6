/*
 * Checks that FourierCheck::run returns, for each frequency, the same correlation sums as one
 * plain pass per frequency that transforms every block's spectrum again. It also checks that run
 * returns nothing without a first image or without frequencies. Each pass walks the blocks of an
 * AnalyzeCond, pairing the first image's box sum with the spectrum magnitude at that frequency.
 */
#include "mainwindow/FourierCheck.h"

#include "analysis/AnalyzeCond.h"
#include "common/TestUtil.h"
#include "frame/FftBuffers.h"
#include "input/ImageFixtures.h"
#include "spectra/Spectrum.h"

#include <QtTest>

#include <cmath>

using ImageFixtures::makeRecord;

class FourierCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void sameSumsAsOnePassPerFrequency();
    void nothingWithoutImagesOrFrequencies();
};

void FourierCheckTest::sameSumsAsOnePassPerFrequency()
{
    QList<TiffData *> stack;
    const int n = 8;
    // Eight 6 x 5 images: a sinusoid shifted by k plus (i % 7) k, so each image differs and the
    // spectra vary from block to block.
    for (int k = 0; k < n; ++k) {
        QList<double> v;
        for (int i = 0; i < 30; ++i)
            v << 100 + 40 * std::sin(0.7 * k + 0.3 * i) + (i % 7) * k;
        stack << makeRecord(TiffData::ImgU16, 6, 5, v);
    }
    auto spectrumAt = [&](int x, int y, int hw, int hh) {
        Spectrum s;
        for (int k = 0; k < stack.size(); ++k)
            s.append(QPointF(8900 + k, stack.at(k)->boxSum(x, y, hw, hh)));
        return s;
    };
    AnalyzeCond ac;
    ac.init(6, 5, 1, 0, QRectF(0, 0, 6, 5), -1, -1);

    FftBuffers fft;
    TestUtil::MessageCapture log;
    const QList<FourierCheck::Result> res = FourierCheck::run(stack.first(), n, ac, spectrumAt, fft);
    QCOMPARE(res.size(), n);
    // The capture must count n messages for "Res", one per frequency.
    QCOMPARE(log.count("Res"), n);

    // The per-frequency passes as they would run without sharing transforms.
    FftBuffers ref;
    for (int f = 0; f < n; ++f) {
        double sab = 0, saa = 0, sbb = 0;
        AnalyzeCond c = ac;
        // A restarted copy walks every frequency over the same blocks from the first, leaving ac
        // untouched.
        c.restart();
        do {
            const double a = stack.first()->boxSum(c.ix, c.iy, c.xw, c.yw);
            ref.setSize(n);
            ref.forward(spectrumAt(c.ix, c.iy, c.xw, c.yw));
            const double b = ref.magnitude()[f];
            sab += a * b;
            saa += a * a;
            sbb += b * b;
        } while (c.step());
        QCOMPARE(res.at(f).f, f);
        QCOMPARE(res.at(f).sab, sab);
        QCOMPARE(res.at(f).saa, saa);
        QCOMPARE(res.at(f).sbb, sbb);
        // For example, sab = 6, saa = 4, sbb = 9 gives 6 / 6 = 1.
        QCOMPARE(res.at(f).correlation, sab / std::sqrt(std::fabs(sbb * saa)));
    }
    qDeleteAll(stack);
}

void FourierCheckTest::nothingWithoutImagesOrFrequencies()
{
    FftBuffers fft;
    AnalyzeCond ac;
    auto none = [](int, int, int, int) { return Spectrum(); };
    QVERIFY(FourierCheck::run(nullptr, 4, ac, none, fft).isEmpty());
    TiffData *d = makeRecord(TiffData::ImgU16, 2, 2, {0, 0, 0, 0});
    // Zero frequencies yields an empty list even with an image.
    QVERIFY(FourierCheck::run(d, 0, ac, none, fft).isEmpty());
    // A dark first image correlates with nothing: 0, not a division by 0.
    const QList<FourierCheck::Result> r = FourierCheck::run(d, 2, ac, none, fft);
    QCOMPARE(r.size(), 2);
    QCOMPARE(r.at(0).correlation, 0.0);
    delete d;
}

QTEST_GUILESS_MAIN(FourierCheckTest)
#include "FourierCheckTest.moc"
