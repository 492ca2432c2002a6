#pragma once

#include "display/DispA.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class Analyzed2DRes;
class TiffData;

// View-window arithmetic of the image view, free of the widget. A view window
// is a rectangle in image pixels (x right, y down, (0, 0) the top-left corner
// of the first pixel) stretched over the whole widget.

// Image point shown at widget pixel p of a widget of the given size; an empty
// widget maps every pixel to the window's origin.
QPointF imagePointOf(QPointF p, QSizeF widget, const QRectF &view);
// The window that shows a w x h image whole and centred in a widget of the
// given size with empty bands on two sides, or (cropFill) filling the widget
// and cropped on two sides. An empty widget, and one within a pixel of the
// image's shape, give the image itself.
QRectF fittedView(int w, int h, QSizeF widget, bool cropFill);
// The window after a wheel step of factor f with the pointer at the widget
// fractions (fx, fy): the left and right tenths change only the height, the
// top and bottom tenths only the width; the image point under the pointer
// stays put.
QRectF zoomedView(const QRectF &view, double fx, double fy, double f);

// The main window's image display: the current image record of a stack, or a
// result map (the overlay), through a zoomable, pannable view window, with an
// area selection and the pointer reported in image pixels. After each paint
// `cc` maps widget pixels to image pixels, so drawImage2 listeners can draw in
// image coordinates.
//
// Records and maps are not owned. Whoever deletes the shown record calls
// clearImage() (or setImageData(nullptr)) first; the overlay pointer is reset
// by its owner likewise. GUI thread only.
class ImgDispA : public DispA
{
    Q_OBJECT
public:
    explicit ImgDispA(QWidget *parent = nullptr);
    ~ImgDispA() override;

    // Shows d's display image (made when missing). The first image, and one
    // of another size than the last shown, fit the window; later ones of the
    // same size keep it. A null d forgets the record and its picture.
    void setImageData(TiffData *d);
    // Forgets the shown record and its picture together.
    void clearImage();
    // A copy of the shown picture cut to the view window: every pixel the
    // window shows, whole or in part (at the fitted window, the image's
    // pixels and no more); parts outside the picture zero. Empty when
    // nothing is shown. Held by ImgDispATest::currentViewImageCutsTheWindow
    // (windows ending inside a pixel and on its edge) and, for the pictures
    // and maps a save writes, BodySaveTest::savedPictureIsTheView.
    QImage currentViewImage() const;
    // The real range the colour bar labels for the shown picture: the map's
    // shown range in overlay mode, else the record's range. False when no
    // picture is shown (a map not rendered, no record).
    bool shownRange(double &lo, double &hi) const;

    QRectF viewWindow() const { return QRectF(viewX, viewY, viewW, viewH); }
    QRectF selectedArea() const { return QRectF(areaX, areaY, areaW, areaH); }
    // A selected area with width and height. A plain click leaves the area
    // at the pointer with neither (and areaSet as it was), as does a region
    // given by two equal corners: no area, whatever areaSet says. Held by
    // BodyOverlayTest::selectionLabelNamesTheScannedArea.
    bool hasArea() const { return areaSet && areaW != 0 && areaH != 0; }
    // What a scan, a calibration, the spectra of an area and the statistics
    // cover: the selected area, or the view window where there is none.
    QRectF coveredArea() const { return hasArea() ? selectedArea() : viewWindow(); }

    TiffData *data = nullptr;
    QImage *image = nullptr;
    bool showOverLayer = false;
    Analyzed2DRes *overlay = nullptr;
    double viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    bool selecting = false;
    bool areaSet = false;
    double areaX = 0, areaY = 0, areaW = 0, areaH = 0;
    double oldAreaX = 0, oldAreaY = 0, oldAreaW = 0, oldAreaH = 0;
    bool resetMax = false;

signals:
    void mouseMoved(double x, double y);
    void mouseDragged(double x, double y);
    void newAreaSelected();
    void mouseRPressed();
    // A record is given to be shown (setImageData), before the first one
    // fits the window: its image's size in pixels, which the picture area's
    // shape follows.
    void showingImage(QSize size);

private slots:
    void onMousePressed();
    void onMouseReleased();
    void onMouseMoved();
    void onWheelMoved();

public slots:
    void drawImage(QPainter *p);
    void resetImageViewWindow();
    void setShowOverLayer(bool f);
    // Corners in any order; the area is stored normalised.
    void setSelectedArea(int x1, int y1, int x2, int y2);
    void setViewWAsSelectedArea();
    void recallOldSelectedArea();
    void setResetMax(bool f);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QPointF pointerImagePoint(int px, int py) const;
    void setView(const QRectF &v);
    bool finishSelection();
    // The picture to draw, converted once to a format the painter draws
    // without converting again; rebuilt only when the picture changes.
    const QImage &drawable(const QImage &picture);

    QImage cached;
    qint64 cachedKey = 0;
    // The size of the last record shown, kept when it is cleared.
    QSize shownSize;
    // The window is the fit resetImageViewWindow made, not moved since: a
    // resize fits it again.
    bool viewFitted = false;
};
