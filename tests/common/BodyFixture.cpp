/*
 * Builds a Body for tests: fills its i1Data with synthetic image stacks and sets the image size,
 * writes a selection area and widths into the display and text fields, reads files and waits for
 * the batch to finish, and waits for the startup batch to log its end.
 */
#include "common/BodyFixture.h"

#include "automation/BatchCtrl.h"
#include "common/TestUtil.h"

#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "mainwindow/Body.h"
#include "spectra/SpectrumFixtures.h"

#include <QSignalSpy>

#include <cmath>

namespace BodyFixture {

void addStack(Body &b, int w, int h)
{
    // Four frames at energies 100, 200, 300 and 400.
    for (int k = 0; k < 4; ++k) {
        QList<double> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.append(100 + (40 + 20 * x + 60 * y) * k * k);
        TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, w, h, v);
        d->energy = 100 + 100 * k;
        b.i1Data.append(d);
    }
    b.imageWidth = w;
    b.imageHeight = h;
}

void addEdgeStack(Body &b, double e0, int xOffset, int yOffset)
{
    constexpr int w = 8;
    constexpr int h = 3;
    SpectrumFixtures::Shape shape;
    shape.edge = e0;
    const double first = e0 - 60;
    // 140 frames one eV apart, from e0 - 60 to e0 + 79.
    for (int k = 0; k < 140; ++k) {
        const double e = first + k;
        QList<double> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.append(std::round(10000 * SpectrumFixtures::mu(shape, e - 0.5 * x, first)));
        TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, w, h, v);
        d->energy = e;
        d->xOffset = xOffset;
        d->yOffset = yOffset;
        b.i1Data.append(d);
    }
    b.imageWidth = w;
    b.imageHeight = h;
}

void selectArea(Body &b, const QRect &area, int aw, int ah)
{
    b.dispA->areaSet = true;
    b.dispA->areaX = area.x();
    b.dispA->areaY = area.y();
    b.dispA->areaW = area.width();
    b.dispA->areaH = area.height();
    b.aHWidth_->setText(QString::number(aw));
    b.aVWidth_->setText(QString::number(ah));
    b.vHWidth_->setText(QStringLiteral("0"));
    b.vVWidth_->setText(QStringLiteral("0"));
}

int load(Body &b, bool i1, const QStringList &files, bool newFile)
{
    // The spy exists before the read starts, so an early finish is still caught.
    QSignalSpy done(&b, &Body::finishBatchExec);
    if (i1)
        b.readI1Files(files, newFile);
    else
        b.readI0Files(files, newFile);
    if (!done.wait(180000))
        return -1;
    // The first argument of the first emission, or -1 after 180 s without one.
    return done.first().first().toInt();
}

bool startupBatchEnded(Body &b)
{
    if (!TestUtil::waitFor([&b] { return b.batchCtrl->BatchLogs->toPlainText() == QLatin1String("end\n"); },
                           180000))
        return false;
    // Clearing the log lets a later wait for "end\n" see only new output.
    b.batchCtrl->BatchLogs->clear();
    return true;
}

} // namespace BodyFixture
