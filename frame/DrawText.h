#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// Puts labels into rectangles for the plots. Keeps no drawing state: one may
// be held as a member or made on the stack for a single paint. Both drawing
// calls leave the painter's font set to the font passed in. GUI thread only.
class DrawText : public QObject
{
    Q_OBJECT
public:
    explicit DrawText(QObject *parent = nullptr);
    ~DrawText() override;

    // Draws text into r (normalised first) with the Qt::AlignmentFlag/TextFlag
    // bits `flags`. With fit == 1 the font's point size is chosen so that the
    // text fills r (scaled from a 10-point measurement), capped at maxPt when
    // maxPt > 0, and brought down further where the text laid out at that
    // size would overrun r, so a fitted text is always drawn whole; any
    // other fit keeps f. Returns the 10-point bounding box when fitting, else
    // (0, 0, 0, 0).
    QRectF drawFittedText(QPainter *p, QRectF r, QFont f, int flags, int fit, QString text,
                          double maxPt);
    // As drawFittedText, turned by deg degrees (positive is clockwise on the
    // screen; -90 reads upwards) and centred on (x, y) of the normalised r,
    // whose width and height are the box along and across the text. With
    // fill the box is first filled with bg. The painter's transformation is
    // restored afterwards.
    QRectF drawRotatedText(QPainter *p, double deg, QRectF r, QFont f, int flags, int fit,
                           QString text, double maxPt, bool fill, QColor bg);

    // Point size that makes a text measuring `measured10` at 10 points fill
    // `box`: 10 x min(box.w / measured.w, box.h / measured.h), a zero measured
    // extent counting as ratio 1, capped at maxPt when 0 < maxPt.
    static double fittedPointSize(QSizeF box, QSizeF measured10, double maxPt);

private:
    // Sets the fitted copy of f on the painter; returns the 10-point box.
    QRectF setFittedFont(QPainter *p, const QFont &f, int flags, const QString &text, QSizeF box,
                         double maxPt);
};
