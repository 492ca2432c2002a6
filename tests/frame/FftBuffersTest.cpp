/*
 * Checks FftBuffers: buffers exist only after a positive setSize, forward turns a spectrum's y
 * values into magnitudes, and backward returns FFTW's unnormalised inverse.
 */
#include "frame/FftBuffers.h"
#include "spectra/Spectrum.h"

#include <QtTest>

class FftBuffersTest : public QObject
{
    Q_OBJECT
private slots:
    void nothingBeforeSetSize()
    {
        FftBuffers f;
        Spectrum s;
        s.append(QPointF(0, 1));
        // Before any size is set, forward leaves magnitude null; zero and negative sizes keep n at
        // 0.
        f.forward(s);
        QCOMPARE(f.magnitude(), nullptr);
        f.setSize(0);
        QCOMPARE(f.n, 0);
        f.setSize(-3);
        QCOMPARE(f.n, 0);
        QCOMPARE(f.magnitude(), nullptr);
    }

    void setSizeKeepsOrReplaces()
    {
        FftBuffers f;
        f.setSize(8);
        fftw_complex *in = f.forwardIn;
        fftw_plan plan = f.forwardPlan;
        // Setting the same size again keeps the buffers and the plan; setting size 0 frees them
        // and leaves forwardIn null.
        f.setSize(8);
        QCOMPARE(f.forwardIn, in);
        QCOMPARE(f.forwardPlan, plan);
        f.setSize(16);
        QCOMPARE(f.n, 16);
        f.setSize(0);
        QCOMPARE(f.n, 0);
        QCOMPARE(f.forwardIn, nullptr);
    }

    void magnitudes_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("dc");
        QTest::newRow("constant, length 8") << 8 << 8.0;
        // Only the first 8 points enter the transform and any missing ones are zeros, so the DC
        // term of an all-ones input is the number of points used: 5 for five points, 8 for twelve.
        QTest::newRow("padded with zeros") << 5 << 5.0;
        QTest::newRow("extra points unused") << 12 << 8.0;
    }
    void magnitudes()
    {
        QFETCH(int, points);
        QFETCH(double, dc);
        FftBuffers f;
        f.setSize(8);
        Spectrum s;
        for (int i = 0; i < points; i++)
            s.append(QPointF(i, 1.0));
        f.forward(s);
        const double *m = f.magnitude();
        QVERIFY(m != nullptr);
        QVERIFY(qAbs(m[0] - dc) < 1e-12);
        if (points == 8)
            for (int i = 1; i < 8; i++)
                QVERIFY(qAbs(m[i]) < 1e-12);
    }

    void backwardIsUnnormalised()
    {
        FftBuffers f;
        f.setSize(4);
        const double v[4] = {1, 2, 3, 4};
        f.forwardValues(v);
        // Index [0] is the real part of an fftw_complex; the DC term of 1, 2, 3, 4 is their sum,
        // 10.
        QVERIFY(qAbs(f.forwardOut[0][0] - 10) < 1e-12);
        f.backward(f.forwardOut);
        for (int i = 0; i < 4; i++) {
            // The inverse is not divided by n, so each value comes back multiplied by 4.
            QVERIFY(qAbs(f.backwardOut[i][0] - 4 * v[i]) < 1e-12);
            QVERIFY(qAbs(f.backwardOut[i][1]) < 1e-12);
        }
    }
};

QTEST_GUILESS_MAIN(FftBuffersTest)
#include "FftBuffersTest.moc"
