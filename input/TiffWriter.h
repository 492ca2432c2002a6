#pragma once

#include <QString>
#include <QtGlobal>

// Writes width x height unsigned 16-bit samples as an uncompressed one-sample
// greyscale TIFF file (RowsPerStrip = width, the machine's byte order).
// Stateless: make one on the stack for each save.
class TiffWriter
{
public:
    // data: width x height samples, row after row from the top. True when
    // the file is complete; height 0 writes the tags only. The file is closed
    // on every path.
    bool writeTiff16(const QString &fileName, int width, int height, const quint16 *data);
    // A flat image (every sample 1) and a dark image (every sample 0).
    void writeOnesTiff16(const QString &fileName, int width, int height);
    void writeZerosTiff16(const QString &fileName, int width, int height);

private:
    bool writeFilled(const QString &fileName, int width, int height, quint16 value);
};
