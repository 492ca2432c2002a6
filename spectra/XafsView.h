#pragma once

#include "ui_XafsView.h"

#include "display/ChCoord.h"
#include "frame/DrawText.h"
#include "frame/FftBuffers.h"
#include "spectra/Spectrum.h"
#include "spectra/XafsSpectrum.h"

#include <QFrame>
#include <QList>
#include <QPair>
#include <QPen>
#include <memory>

class _FileDialog;
class ElemCtrl;
class MouseC;
class QPainter;

// The spectrum plot window: the target spectrum with its edge lines and edge
// position, a standard, reference spectra, a marker energy and element edges,
// as absorption or as normalised curves; with "Raw" the raw intensity series
// of the target or, with "FFT" too, its Fourier magnitudes, against the point
// index. The wheel zooms and a left drag pans the energy axis. GUI thread only.
class XafsView : public QFrame, public Ui_XafsView
{
    Q_OBJECT
public:
    explicit XafsView(QWidget *parent = nullptr);
    ~XafsView() override;

    // Copies s as the target, fits the energy range to it (when autoXRange),
    // repaints and emits updated. Returns the edge shift against the standard
    // (target.midx - standard.midx, eV).
    double setXafsSpectrum(const XafsSpectrum &s);
    void setRawSpectrum(const Spectrum &s);
    // A line shown in place of the edge read-out while it is not empty: why
    // the window shows no spectrum. Empty: the read-out again.
    void setNotice(const QString &line);
    QString notice;
    // With autoXRange: shown and full range := the target's energy extent.
    void fitXRange();
    // s is not owned: it must outlive the view or be removed from references.
    void addReference(XafsSpectrum *s);

    ChCoord cc;
    DrawText dt;
    MouseC *mouse = nullptr; // the canvas's mouse record
    Spectrum raw;
    XafsSpectrum target;
    double xFrom = 0, xFullFrom = 0; // eV
    double xTo = 1, xFullTo = 1;     // eV
    bool autoXRange = true;
    XafsSpectrum standard;
    QList<XafsSpectrum *> references; // not owned
    double markerE = -1;              // eV; no marker unless positive
    FftBuffers fft;
    QList<QPen> pens; // pen of reference i; the palette colour i beyond the list
    std::unique_ptr<_FileDialog> saveDialog;
    QList<ElemCtrl *> *elements = nullptr; // not owned
    qint32 ix = 0, iy = 0, hw = 0, vw = 0; // image position and bin half widths

signals:
    void updated();
    void saveScreenAs(QString fname);
    void savedXafsData(QString fname);
    void sendXafsDataToStars(QByteArray data);
    // saveData wrote nothing: no spectrum is shown (fname as chosen).
    void nothingToSave(QString fname);
    // saveData could not write this file (an earlier one is left as it
    // was); why in the system's words, empty when unsaid.
    void cannotWrite(QString path, QString why);

private slots:
    void draw(QPainter *p);
    void onMouseMoved();
    void onWheelMoved();
    void resetXScale();

public slots:
    void update();
    // Writes the target (energy shift applied), the standard and every reference
    // as text blocks under names made from fname and the current position.
    // Without a target spectrum nothing is written, nor asked for
    // (nothingToSave instead).
    void saveData(QString fname);
    void setNormalize(bool f);
    void setEnergyCorrection(bool f);
    void toStars();
    void currentPosition(int ix, int iy, int hw, int vw);

private:
    void setUpMapping();
    // Real windows made usable first: a degenerate or non-finite range never
    // reaches the mapping's divisions.
    void setWindowX(double x0, double x1);
    void setWindowY(double y0, double y1);
    QPoint screenPoint(double x, double y) const;
    // Edge energy (eV) and name of every target element, in list order.
    QList<QPair<double, QString>> elementEdges() const;

    void drawNormalized(QPainter *p, bool eCorr);
    void drawAbsorption(QPainter *p, bool eCorr);
    // Sets the raw or Fourier window; returns the polyline to draw later.
    QPolygon rawCurve(bool showFft);
    void drawVerticalLine(QPainter *p, double e);
    void drawGrid(QPainter *p);
    void drawElementNames(QPainter *p, const QList<QPair<double, QString>> &edges);
};
