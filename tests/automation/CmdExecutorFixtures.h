#pragma once

// What the tests of the command lines share: the program's defaults with
// every network link off, the files and stacks the lines load, and the
// reports the lines give.

#include "automation/CmdLine.h"
#include "common/BodyFixture.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/TiffWriter.h"
#include "mainwindow/Body.h"
#include "spectra/SpectrumFixtures.h"
#include "spectra/XafsSpectrum.h"

#include <QLineEdit>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

namespace CmdExecutorFixtures {

using BodyFixture::addStack;

// A flat 16-bit TIFF image of w x h samples of value v.
inline bool writeFlatTiff(const QString &fname, int w, int h, quint16 v)
{
    const QList<quint16> samples(qsizetype(w) * h, v);
    return TiffWriter().writeTiff16(fname, w, h, samples.constData());
}

inline void exec(Body &b, const QString &line, bool inRem = false)
{
    b.execCmdSlot(CmdLine(line), inRem);
}

inline QList<int> idsOf(const QSignalSpy &spy)
{
    QList<int> ids;
    for (const QList<QVariant> &args : spy)
        ids.append(args.first().toInt());
    return ids;
}

// A fluorescence stack whose edge lies at 8980 eV + 0.5 x at column x, and a
// standard with its edge at 8980 eV: a calibration of 8 x 3 blocks.
constexpr double kE0 = 8980;
inline void addCalibrationStack(Body &b)
{
    BodyFixture::addEdgeStack(b, kE0);
    SpectrumFixtures::Shape shape;
    shape.edge = kE0;
    b.FluoType->setChecked(true);
    b.UseSuggestElm->setChecked(false);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
    b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(shape, kE0 - 60, 1.0, 140), "std", 1, 0,
                                 SuggestElm());
}

// The program's defaults with every network link off.
inline void defaultsWithLinksOff()
{
    initGlobalDefaults();
    buildColorTables();
    for (const char *key : {"USE_STARS", "USE_TCP", "USE_SERVER"})
        configStore.setValue(QLatin1String(key), QStringLiteral("0"));
}

// The files the lines load: three flat 4 x 3 images a.tif, b.tif and c.tif
// in tmp. The folder's path with its closing "/"; empty when a file could
// not be written.
inline QString writeLineFiles(const QTemporaryDir &tmp)
{
    const QString dir = tmp.path() + QLatin1Char('/');
    for (const char *name : {"a.tif", "b.tif", "c.tif"})
        if (!tmp.isValid() || !writeFlatTiff(dir + QLatin1String(name), 4, 3, 1000))
            return QString();
    return dir;
}

} // namespace CmdExecutorFixtures
