/*
 * Drives a real XafsView widget through its public state and synthetic input. It checks the
 * defaults, how setting a target spectrum fits the energy window and returns the edge shift, and
 * how mouse and wheel events pan, zoom and fill the readouts. It also checks what saveData and
 * toStars emit and write, and that painting survives empty, tiny, deep-zoomed, FFT and
 * element-marked cases. Two helpers build a sampled edge spectrum and a sine series, and two more
 * deliver mouse and wheel events synchronously. Most event tests resize the view and call grab()
 * first, so that a paint has set the coordinate map cc they then use to turn pixels into energies.
 */
#include "spectra/XafsView.h"

#include "analysis/ElemCtrl.h"
#include "display/DispA.h"
#include "display/MouseC.h"
#include "frame/VictoreenTable.h"
#include "frame/_FileDialog.h"

#include "common/TestUtil.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

namespace {

// An absorption edge at 9000 eV sampled every 2 eV from 8900 to 9100.
XafsSpectrum edgeSpectrum(double eShift = 0)
{
    // 101 points at 8900 + 2k eV. The logistic term climbs by 1 across a few eV around 9000, on a
    // baseline that starts at 0.2 and rises 0.0005 per point.
    Spectrum mu;
    for (int k = 0; k <= 100; ++k) {
        const double e = 8900 + 2 * k;
        mu.append(QPointF(e, 0.2 + 0.0005 * k + 1.0 / (1 + std::exp(-(e - 9000) / 3))));
    }
    // Only the fourth argument varies, taking the caller's eShift. The rest are fixed.
    return XafsSpectrum(mu, "edge", 1, eShift, SuggestElm());
}

Spectrum series(int n)
{
    Spectrum s;
    // n points at x = 0..n-1, oscillating around 100, used as the raw series in the paint tests.
    for (int k = 0; k < n; ++k)
        s.append(QPointF(k, 100 + 10 * std::sin(k * 0.7)));
    return s;
}

void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The global position comes from mapToGlobal so that both coordinates agree. sendEvent
    // delivers immediately, so the effects are visible as soon as it returns.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

void wheel(QWidget *w, QPoint pos, int angle)
{
    // angle goes into the vertical angle delta, where 120 is one standard wheel notch and a
    // positive value means turned away from the user.
    QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, angle),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class XafsViewTest : public QObject
{
    Q_OBJECT
private slots:
    void construction()
    {
        XafsView v;
        QCOMPARE(v.objectName(), QString("XafsView"));
        QVERIFY(v.toStars_->isHidden());
        // The display's own wheel zoom and drag pan are off. The wheel and drag tests below show
        // the view's xFrom and xTo moving instead.
        QVERIFY(!v.Xafs->wheelZoom);
        QVERIFY(!v.Xafs->dragPan);
        QVERIFY(v.Normalized->isChecked());
        QVERIFY(v.ECorrect->isChecked());
        // mouse points at the display's mc member, not at a separate object.
        QCOMPARE(v.mouse, &v.Xafs->mc);
        QCOMPARE(v.markerE, -1.0);
        QCOMPARE(v.saveDialog->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(v.saveDialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(v.saveDialog->nameFilters(), (QStringList{"Data File (*.dat)", "Any Files (* *.*)"}));
    }

    void setTargetFitsRangeAndReturnsShift()
    {
        XafsView v;
        v.standard = edgeSpectrum();
        XafsSpectrum s = edgeSpectrum();
        // The target's edge sits 1.25 eV above the standard's, and setXafsSpectrum returns that
        // difference.
        s.midx = v.standard.midx + 1.25;
        s.useOffset = true;
        // With useOffset on, both the shown and the full window sit 3 eV below the sampled
        // 8900..9100, which gives 8897..9097.
        s.offset = 3;
        QSignalSpy spy(&v, &XafsView::updated);
        QCOMPARE(v.setXafsSpectrum(s), 1.25);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(v.xFrom, 8897.0);
        QCOMPARE(v.xFullFrom, 8897.0);
        QCOMPARE(v.xTo, 9097.0);
        QCOMPARE(v.xFullTo, 9097.0);

        // With autoXRange off, a new spectrum leaves the user's window untouched.
        v.autoXRange = false;
        v.xFrom = 8950;
        v.setXafsSpectrum(edgeSpectrum());
        QCOMPARE(v.xFrom, 8950.0);
    }

    void switchesAndPosition()
    {
        XafsView v;
        v.setNormalize(false);
        v.setEnergyCorrection(false);
        QVERIFY(!v.Normalized->isChecked());
        QVERIFY(!v.ECorrect->isChecked());
        // These four ints are stored as they are and later become the position tag in saved file
        // names.
        v.currentPosition(1, 2, 3, 4);
        QCOMPARE((QList<int>{v.ix, v.iy, v.hw, v.vw}), (QList<int>{1, 2, 3, 4}));
    }

    void wheelZoomsAboutPointer_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<double>("factor");
        // One notch away from the user zooms in by 1/1.1, and one notch towards the user zooms out
        // by 1.1.
        QTest::newRow("away from user") << 120 << 1 / 1.1;
        QTest::newRow("towards user") << -120 << 1.1;
    }
    void wheelZoomsAboutPointer()
    {
        QFETCH(int, angle);
        QFETCH(double, factor);
        XafsView v;
        v.resize(626, 452);
        v.setXafsSpectrum(edgeSpectrum());
        // grab() paints once so that cc is set before any event arrives.
        v.grab();
        const QPoint at(v.Xafs->width() / 3, v.Xafs->height() / 2);
        // The move comes first so the view knows the pointer position to zoom about.
        send(v.Xafs, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        const double anchor = v.cc.screenToRealX(at.x());
        const double span = v.xTo - v.xFrom;
        QSignalSpy spy(&v, &XafsView::updated);
        wheel(v.Xafs, at, angle);
        QCOMPARE(spy.size(), 1);
        // After one notch the span has been scaled by factor while the energy under the pointer
        // stays put. XVal then shows that energy to six significant digits.
        QVERIFY(TestUtil::near(v.xTo - v.xFrom, span * factor, 1e-12));
        QVERIFY(TestUtil::near(v.cc.screenToRealX(at.x()), anchor, 1e-12));
        QCOMPARE(v.XVal->text(), QString::number(anchor, 'g', 6));

        QSignalSpy reset(&v, &XafsView::updated);
        // ResetXScale restores the full 8900..9100 window and emits updated exactly once.
        v.ResetXScale->click();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(v.xFrom, 8900.0);
        QCOMPARE(v.xTo, 9100.0);
    }

    void dragPans_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<bool>("pans");
        QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << true;
        QTest::newRow("left with shift") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
        QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers() << false;
    }
    void dragPans()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(bool, pans);
        XafsView v;
        v.resize(626, 452);
        v.setXafsSpectrum(edgeSpectrum());
        v.grab();
        // A 40 px drag to the right: delta is the energy at a minus the energy at b, which is
        // negative, and a pan moves both bounds by delta. Only a plain left drag pans; Shift with
        // left and a right drag leave the window at 8900..9100.
        const QPoint a(200, 100), b(240, 100);
        send(v.Xafs, QEvent::MouseButtonPress, a, button, button, mods);
        send(v.Xafs, QEvent::MouseMove, b, Qt::NoButton, button, mods);
        const double delta = v.cc.screenToRealX(a.x()) - v.cc.screenToRealX(b.x());
        QVERIFY(delta < 0);
        QVERIFY(TestUtil::near(v.xFrom, pans ? 8900 + delta : 8900, 1e-12));
        QVERIFY(TestUtil::near(v.xTo, pans ? 9100 + delta : 9100, 1e-12));
    }

    void pointerReadOut()
    {
        XafsView v;
        v.resize(626, 452);
        v.setXafsSpectrum(edgeSpectrum());
        v.grab();
        const int x = 300;
        send(v.Xafs, QEvent::MouseMove, QPoint(x, 50), Qt::NoButton, Qt::NoButton);
        const double e = v.cc.screenToRealX(x);
        QCOMPARE(v.XVal->text(), QString::number(e, 'f', 1));
        // XVal shows one decimal and YVal three. In the Position check below, the 1e-12 pushes an
        // e exactly on a midpoint 8901 + 2k to the next index, matching pointIndexAt's strict
        // comparison.
        QCOMPARE(v.YVal->text(), QString::number(v.cc.screenToRealY(50), 'f', 3));
        // Points every 2 eV from 8900: the first midpoint above e.
        QCOMPARE(v.Position->text(), QString::number(int(std::ceil((e - 8901) / 2 + 1e-12))));
    }

    void statusLine()
    {
        XafsView v;
        // In a default spectrum with only dMut and midx set, midx 8984.36 appears as '8,984.36',
        // with a group separator and two decimals. The label is read only after a grab().
        XafsSpectrum s;
        s.dMut = 0.0123;
        s.midx = 8984.36;
        v.setXafsSpectrum(s);
        v.grab();
        QCOMPARE(v.ExtMsg->text(), QString("dMut =  1.230e-02, Edge 8,984.36 [eV] :  "));
        // Setting noisy appends the noise message after the two spaces.
        s.noisy = true;
        v.setXafsSpectrum(s);
        v.grab();
        QCOMPARE(v.ExtMsg->text(), QString("dMut =  1.230e-02, Edge 8,984.36 [eV] :  Noizy to decide midx"));
    }

    void saveDataNamesFiles()
    {
        QTemporaryDir dir;
        XafsView v;
        // r1 stays empty and is still written, as the -other1 file.
        XafsSpectrum r0 = edgeSpectrum(), r1;
        v.setXafsSpectrum(edgeSpectrum(2));
        v.addReference(&r0);
        v.addReference(&r1);
        // These numbers become the '-10-20-2x3' tag that is inserted before the extension of the
        // chosen name.
        v.currentPosition(10, 20, 2, 3);
        QSignalSpy saved(&v, &XafsView::savedXafsData);
        QSignalSpy screen(&v, &XafsView::saveScreenAs);
        // From s.dat the view writes the tagged base with the suffixes -T for the target, -std,
        // and -otherN for each reference in order, and each file opens with the XafsSpectrum
        // header line. savedXafsData carries the -T path, and saveScreenAs carries the tagged .dat
        // name.
        v.saveData(dir.filePath("s.dat"));
        const QString base = dir.filePath("s-10-20-2x3");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toString(), base + "-T.dat");
        QCOMPARE(screen.size(), 1);
        QCOMPARE(screen[0][0].toString(), base + ".dat");
        for (const char *tag : {"-T.dat", "-std.dat", "-other0.dat", "-other1.dat"}) {
            QFile f(base + tag);
            QVERIFY2(f.open(QIODevice::ReadOnly), tag);
            QVERIFY(f.readLine() == "###Lumetra::XafsSpectrum\n");
        }
        // The target is written with its energy shift, the others without.
        QByteArray expected;
        // The target file must match writeXafsText with the shift included, byte for byte.
        v.target.writeXafsText(&expected, true);
        QFile t(base + "-T.dat");
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), expected);
    }

    void saveDataIntoMissingFolderReportsNoData()
    {
        XafsView v;
        v.setXafsSpectrum(edgeSpectrum());
        QSignalSpy saved(&v, &XafsView::savedXafsData);
        QSignalSpy screen(&v, &XafsView::saveScreenAs);
        // When the folder does not exist, no savedXafsData is emitted, but saveScreenAs still
        // fires once.
        v.saveData("/no/such/folder/s.dat");
        QCOMPARE(saved.size(), 0);
        QCOMPARE(screen.size(), 1);
    }

    void toStarsSendsUnshiftedBlock()
    {
        XafsView v;
        v.setXafsSpectrum(edgeSpectrum(1.5));
        QSignalSpy spy(&v, &XafsView::sendXafsDataToStars);
        // toStars emits the target's writeXafsText(false) bytes, so the 1.5 eV shift is left out.
        v.toStars();
        QCOMPARE(spy.size(), 1);
        QByteArray expected;
        v.target.writeXafsText(&expected, false);
        QCOMPARE(spy[0][0].toByteArray(), expected);
    }

    void paints_data()
    {
        QTest::addColumn<int>("rawPoints");
        QTest::addColumn<bool>("showRaw");
        QTest::addColumn<bool>("showFft");
        QTest::addColumn<bool>("normalized");
        QTest::addColumn<int>("targetPoints");
        // The raw sizes cover none, one, and the 9, 25 and 40 points of the FFT window rows, each
        // with and without FFT.
        for (int n : {0, 1, 9, 25, 40}) {
            QTest::addRow("raw %d", n) << n << true << false << true << 101;
            QTest::addRow("fft %d", n) << n << true << true << true << 101;
        }
        QTest::newRow("normalized") << 0 << false << false << true << 101;
        QTest::newRow("absorption") << 0 << false << false << false << 101;
        // Empty and one-point targets leave the target with no energy width to fit.
        QTest::newRow("empty target normalized") << 0 << false << false << true << 0;
        QTest::newRow("empty target absorption") << 0 << false << false << false << 0;
        QTest::newRow("one-point target") << 0 << false << false << false << 1;
    }
    void paints()
    {
        QFETCH(int, rawPoints);
        QFETCH(bool, showRaw);
        QFETCH(bool, showFft);
        QFETCH(bool, normalized);
        QFETCH(int, targetPoints);
        XafsView v;
        v.resize(626, 452);
        XafsSpectrum target;
        if (targetPoints == 1)
            target.append(QPointF(9000, 1));
        else if (targetPoints > 1)
            target = edgeSpectrum(2);
        // One paint covers a reference, an entry marked invalid, the standard, an extra pen and a
        // marker at 9000.
        XafsSpectrum ref = edgeSpectrum(), hidden = edgeSpectrum();
        hidden.valid = false;
        v.standard = edgeSpectrum();
        v.addReference(&ref);
        v.addReference(&hidden);
        v.pens.append(QPen(QColor(255, 128, 192), 2));
        v.markerE = 9000;
        v.setXafsSpectrum(target);
        v.setRawSpectrum(series(rawPoints));
        v.ShowRaw->setChecked(showRaw);
        v.ShowFFT->setChecked(showFft);
        v.setNormalize(normalized);
        const QImage img = v.grab().toImage();
        QVERIFY(!img.isNull());
        // Every row must leave a finite, strictly increasing window on both axes.
        for (double w : {v.cc.realX0, v.cc.realX1, v.cc.realY0, v.cc.realY1})
            QVERIFY(std::isfinite(w));
        QVERIFY(v.cc.realX1 > v.cc.realX0);
        QVERIFY(v.cc.realY1 > v.cc.realY0);
        // With the raw series shown and FFT off, the x window is 0..n for the n points at x =
        // 0..n-1.
        if (showRaw && rawPoints > 0 && !showFft) {
            QCOMPARE(v.cc.realX0, 0.0);
            QCOMPARE(v.cc.realX1, double(rawPoints));
        }
        // The pointer and the wheel work on whatever the paint left.
        send(v.Xafs, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::NoButton);
        wheel(v.Xafs, QPoint(100, 100), 120);
        v.grab();
    }

    void energyCorrectionMovesOnlyTheCurve()
    {
        // Mean column of the black target curve in the row of its mid level.
        const auto curveColumn = [](XafsView &v) {
            const QImage img = v.Xafs->grab().toImage();
            const double mid = (v.target.yMin + v.target.yMax) / 2;
            const int row = int(v.cc.realToScreenY(mid));
            double sum = 0;
            int n = 0;
            for (int x = int(v.cc.innerX0); x < int(v.cc.innerX1); ++x) {
                if (img.pixel(x, row) == qRgb(0, 0, 0)) {
                    sum += x;
                    ++n;
                }
            }
            // -1 means no black pixel was found, which the check after the two calls rejects.
            return n > 0 ? sum / n : -1.0;
        };
        XafsView v;
        v.resize(626, 452);
        // Shown and waited on until exposed before any grab, unlike the earlier paint tests.
        v.show();
        QVERIFY(TestUtil::waitForExposed(&v));
        v.setNormalize(false);
        // The spectrum carries a 20 eV shift. With correction on, the curve should sit the screen
        // width of 20 eV further left, that is 9000 minus 8980 mapped to pixels, within 3 px.
        XafsSpectrum s = edgeSpectrum(20);
        s.midx = 8910; // keeps the red edge line off the curve's steep part
        v.setXafsSpectrum(s);
        v.setEnergyCorrection(false);
        const double plain = curveColumn(v);
        v.setEnergyCorrection(true);
        const double corrected = curveColumn(v);
        QVERIFY(plain > 0 && corrected > 0);
        // The width is taken from the last paint's map, so the check expects the axes to be the
        // same in both paints.
        const double pixels = v.cc.realToScreenX(9000) - v.cc.realToScreenX(8980);
        QVERIFY2(std::abs(plain - corrected - pixels) < 3,
                 qPrintable(QString("%1 %2 %3").arg(plain).arg(corrected).arg(pixels)));
    }

    void deepZoomStillPaints()
    {
        XafsView v;
        v.resize(626, 452);
        v.setXafsSpectrum(edgeSpectrum());
        v.grab();
        send(v.Xafs, QEvent::MouseMove, QPoint(300, 100), Qt::NoButton, Qt::NoButton);
        // Unclamped, 600 notches at 1/1.1 would shrink 200 eV by about 7e24 times, far below the
        // roughly 1.8e-12 spacing of doubles near 9000. The 1200 notches back out would then scale
        // up by about 5e49.
        for (int i = 0; i < 600; ++i)
            wheel(v.Xafs, QPoint(300, 100), 120);
        v.grab();
        for (int i = 0; i < 1200; ++i)
            wheel(v.Xafs, QPoint(300, 100), -120);
        v.grab();
        // However deep the zoom went, the energy window stays a pair of
        // ordinary numbers in order.
        QVERIFY2(std::isfinite(v.xFrom) && std::isfinite(v.xTo) && v.xFrom <= v.xTo,
                 qPrintable(QString("%1 %2").arg(v.xFrom).arg(v.xTo)));
    }

    // Every target element gets a red line at its edge energy, labelled with
    // its name.
    void elementEdgesAreMarked()
    {
        // The table is loaded before any ElemCtrl is set up.
        loadVictoreenTable();
        // Red pixels in the column of energy e, and label-coloured pixels anywhere.
        const auto marks = [](XafsView &v, double e, int &red, int &label) {
            const QImage img = v.Xafs->grab().toImage();
            const int x = int(v.cc.realToScreenX(e));
            red = label = 0;
            // The loop runs from innerY1 up to innerY0, so it scans down the plot-area column at
            // e.
            for (int y = int(v.cc.innerY1); y < int(v.cc.innerY0); ++y)
                red += img.pixel(x, y) == qRgb(255, 0, 0);
            // The label's olive (192, 192, 0), smoothed at the glyph edges.
            for (int y = 0; y < img.height(); ++y)
                for (int x2 = 0; x2 < img.width(); ++x2) {
                    const QColor c = img.pixel(x2, y);
                    // A pixel counts when its red is above 120, its green is within 8 of the red
                    // and its blue is under half the red. This accepts olive and its blended glyph
                    // edges but rejects pure red and black.
                    label += c.red() > 120 && std::abs(c.red() - c.green()) < 8 && c.blue() < c.red() / 2;
                }
        };
        XafsView v;
        v.resize(626, 452);
        v.show();
        QVERIFY(TestUtil::waitForExposed(&v));
        XafsSpectrum s = edgeSpectrum();
        s.midx = 8910; // keeps the target's own edge line away
        v.setXafsSpectrum(s);
        int red = 0, label = 0;
        // The baseline has no elements, so no label pixels may appear, and red records whatever
        // red the column already holds.
        marks(v, 8984.36, red, label);
        QCOMPARE(label, 0);
        const int redWithout = red;

        ElemCtrl cu;
        // Atomic number 29 with the name 'Cu-K'. v.elements points at the local list, so the list
        // must outlive the grabs that follow.
        cu.setElement(29, 0, "Cu-K");
        QList<ElemCtrl *> elements{&cu};
        v.elements = &elements;
        marks(v, cu.edgeEnergy(), red, label);
        // The element's edge line must add more than 100 red pixels to its column, and its label
        // must show.
        QVERIFY2(red > redWithout + 100, qPrintable(QString("%1 %2").arg(red).arg(redWithout)));
        QVERIFY(label > 0);
    }
};

QTEST_MAIN(XafsViewTest)
#include "XafsViewTest.moc"
