#pragma once

// Images for the tests of the main window's stacks, display, dark image and
// basics: written as files, loaded into a stack, or placed straight into one.

#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "frame/ConfigStore.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "mainwindow/Body.h"

#include <QTemporaryDir>

namespace BodyWindowFixtures {

// Writes n IMG images of w x h pixels; image k has pixel (x, y) = base + 10 k
// + x + w y and the exposure time exposures[k] (ms; 50 when not given).
inline QStringList writeStack(const QTemporaryDir &dir, const QString &stem, int n, int w, int h,
                              const QList<double> &exposures = {}, int base = 100)
{
    QStringList names;
    for (int k = 0; k < n; ++k) {
        QList<quint32> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px.append(quint32(base + 10 * k + x + w * y));
        const double ms = k < exposures.size() ? exposures.at(k) : 50;
        const QByteArray comment = "ExposureTime=" + QByteArray::number(ms) + " ms";
        const QString name = dir.filePath(QStringLiteral("%1%2.img").arg(stem).arg(k, 3, 10, QLatin1Char('0')));
        TestUtil::writeTextFile(name, ImageFixtures::imgBytes(w, h, 0, 0, comment, 2, px));
        names << name;
    }
    return names;
}

// Loads files into a stack of the window and waits for the load's end.
inline bool load(Body &b, bool i1, const QStringList &files, bool newFile)
{
    return BodyFixture::load(b, i1, files, newFile) == (i1 ? 4 : 5);
}

// Images placed straight into a stack, as a loader hands them over.
inline void addImages(Body &b, QList<TiffData *> &stack, int n, double base)
{
    for (int k = 0; k < n; ++k) {
        QList<double> v;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                v.append(base + 10 * k + x + 5 * y);
        TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, 5, 5, v);
        d->energy = 100 + 100 * k;
        stack.append(d);
    }
    if (&stack == &b.i1Data) {
        b.imageWidth = 5;
        b.imageHeight = 5;
    }
}

// The network as these tests have it: on, on the loopback address, every
// peer at a port of the system's choice, so that no window reaches a real
// one.
inline void networkOnLoopback()
{
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("STARS_IP"), QStringLiteral("127.0.0.1"));
    configStore.setValue(QStringLiteral("STARS_PORT"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("TcpTarget_IP"), QStringLiteral("127.0.0.1"));
    configStore.setValue(QStringLiteral("TcpTarget_PORT"), QStringLiteral("0"));
}

} // namespace BodyWindowFixtures
