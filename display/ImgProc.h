#pragma once

#include "display/ProcImage.h"
#include "display/ShiftMatcher.h"
#include "ui_ImgProc.h"

#include <QFrame>

#include <memory>
#include <vector>

class QImage;
class QLineEdit;
class TiffData;

// The "Image Processor" window: turns the image it is given into a Prewitt
// edge image, binarises it with a threshold chosen on a slider, keeps one
// binary image as reference and compares the current binary image, shifted by
// the offset in the shift fields, with it (normalised scalar product); a hill
// climbing search finds the best offset.
//
// The shift fields hold the offset relative to the shift the shown image
// already had when its edges were computed; what goes out with imgShift is
// the absolute shift (that shift plus the fields), together with the image it
// belongs to. When an image with another shift arrives, the fields are
// re-expressed against it so that they keep standing for the same absolute
// shift: an image that was aligned and is shown again starts at offset 0.
//
// The image is not owned: the main window hands over null before it deletes
// the image it gave. GUI thread only; every slot works synchronously.
class ImgProc : public QFrame, public Ui_ImgProc
{
    Q_OBJECT
public:
    explicit ImgProc(QWidget *parent = nullptr);
    ~ImgProc() override;

    // With "Edge Detect" checked: takes d and recomputes edges, binary image
    // and picture. Null always drops the image (it is about to be deleted).
    void setImageData(TiffData *d);

    QImage *picture = nullptr; // the processed picture last drawn (RGB888), owned
    int width = 0;             // size of the current image, pixels
    int height = 0;
    TiffData *data = nullptr;  // the current image, not owned
    std::unique_ptr<ProcImage> edge;
    std::unique_ptr<ProcImage> bin;
    std::unique_ptr<ProcImage> refBin;
    double sp = 0; // normalised scalar product of the last comparison

signals:
    void askGiveData();
    void askClearAllShifts();
    void updateImg();
    // Asks for `target`'s image shift to become (sx, sy) pixels.
    void imgShift(TiffData *target, int sx, int sy);

private slots:
    void movedBinThVSlider(int pos);
    void newBinThV();
    void setBinThV();
    void setRefBin();
    void toggledEdgeDetect(bool f);
    void edgeDetect();
    void binarize();
    void drawOnImage();
    void shiftBinImg();
    void autoShiftBinImg();
    // The shift search; false (with a debug line) when the images to compare
    // are missing or differ in size.
    bool autoShiftBinImg0();
    void setShift();
    void clearAllShifts();

private:
    // Threshold from a slider position between the edge range's ends.
    void applySliderPosition(int pos);
    // Builds and shows the picture; runs the shift search first when asked.
    void drawPicture(bool search);
    bool comparable() const;
    QImage *comparisonPicture(int sx, int sy) const;
    QImage *heatPicture(const ProcImage &shown) const;
    void showPicture(QImage *p);
    QPoint shiftFields() const;
    void setShiftFields(QPoint s);
    void emitShift();

    std::vector<double> padded; // zero-bordered copy of the image, reused
    ShiftMatcher matcher;       // bin against refBin
    // The image's own shift when its edges were computed.
    int baseShiftX = 0;
    int baseShiftY = 0;
};
