#pragma once

#include <QString>
#include <QtGlobal>

class QIODevice;

// Writes width x height unsigned 16-bit samples as an uncompressed one-sample
// greyscale TIFF file (RowsPerStrip = width, the machine's byte order).
// Stateless: make one on the stack for each save.
class TiffWriter
{
public:
    // data: width x height samples, row after row from the top. True when
    // the file is complete; height 0 writes the tags only. The file is
    // written whole or not at all (WholeFile): a failed write leaves an
    // earlier file of that name as it was, and why, when given, gets the
    // system's reason (empty when unsaid).
    bool writeTiff16(const QString &fileName, int width, int height, const quint16 *data,
                     QString *why = nullptr);
    // The same into a device open for writing and seeking, from its start;
    // the device stays open. True when every byte and the directory went out.
    bool writeTiff16(QIODevice &dev, int width, int height, const quint16 *data);
    // A flat image (every sample 1) and a dark image (every sample 0); false
    // when not written, why as above.
    bool writeOnesTiff16(const QString &fileName, int width, int height, QString *why = nullptr);
    bool writeZerosTiff16(const QString &fileName, int width, int height, QString *why = nullptr);

private:
    bool writeFilled(const QString &fileName, int width, int height, quint16 value, QString *why);
};
