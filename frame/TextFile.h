#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

#include <memory>

// The one door through which every text file a user names is read: the
// spectrum files of every kind, the energy reference, energy-shift maps,
// error-points files, batch files, the settings (opening only) and the
// Stars key file.
//
// A file is opened without blocking and read only when it is a regular file
// (a FIFO, a device or a folder would block the program or never end), and
// only when it lies wholly within its kind's bounds: its bytes, its lines
// and the bytes of its longest line. All of that is checked before the
// first line is served, so a reader never acts on part of a file it then
// refuses. Lines end at "\n"; a "\r" before it is not part of the line
// (other "\r" are). A UTF-8 byte order mark is passed over; a file that
// begins with a UTF-16 or UTF-32 one is served as UTF-8 (the bounds count
// the file's own bytes, the lines the text's). The bytes are read once from
// the disk where they fit in memory whole (up to wholeBytes); a larger file
// (an energy-shift map of a large detector) is checked in a first pass and
// served in a second, holding one chunk and one line. GUI thread or any
// other, one object per thread.
// (TextFileTest::refusals, linesAsServed, largeFilesStreamed)
class TextFile
{
public:
    struct Bounds
    {
        qint64 bytes;      // the file's size at most
        qint64 lines;      // lines at most (a last line without its end counts)
        qint64 lineBytes;  // bytes of one line at most, without its end
    };

    enum class Status {
        Unopened,
        Open,           // lines can be read
        NoName,         // an empty name: no file chosen, nothing to say
        CannotOpen,     // the system refused it, or a read failed
        NotRegular,     // a FIFO, a device, a folder, a socket
        TooLarge,       // more bytes than the bound
        TooManyLines,   // more lines than the bound
        LineTooLong,    // a line longer than the bound
    };

    TextFile(const QString &path, const Bounds &bounds);
    // A text held in memory, read as a file of those bytes would be.
    static TextFile ofBytes(const QByteArray &bytes, const Bounds &bounds);
    ~TextFile();
    TextFile(TextFile &&) noexcept;
    TextFile &operator=(TextFile &&) noexcept;

    // Opens and checks the file; true when its lines can be read. Once.
    bool open();
    Status status() const { return state; }
    // Why the file is not read, in the user's language: the system's words
    // where it cannot be opened ("No such file or directory"), else "not a
    // regular file", "larger than N bytes", "more than N lines", "a line
    // longer than N bytes"; empty while it is open or had no name.
    QString reason() const;

    // The next line, without its end, valid until the next call; false at
    // the end. A file that changed after it was checked (a line too long,
    // a read that failed) ends there, with cutShort() true.
    bool readLine(QByteArrayView &line);
    // The number of the line last read, from 1.
    qint64 lineNumber() const { return lineNo; }
    // The bytes of the file as checked (of the text, for a text in memory),
    // and its lines: what a reader may reserve room for.
    qint64 size() const { return stream ? checkedBytes : text.size(); }
    qint64 lineCount() const { return checkedLines; }
    // Whether the lines ended before the bytes checked did.
    bool cutShort() const { return endedEarly; }
    // Serves the lines again from the first; a file held whole is not read
    // again. False where the file is not open or cannot be read again.
    bool rewind();

    // Files up to this many bytes are read whole into memory; larger ones
    // are streamed. A test lowers it to stream small files.
    static qint64 wholeBytes();
    static void setWholeBytes(qint64 bytes);

private:
    struct Stream;
    explicit TextFile(const Bounds &bounds);
    bool refuse(Status s, qint64 bound = -1);
    bool refuseSystem(int error);
    bool checkText(QByteArrayView text);
    bool takeWhole(QByteArray bytes);
    bool readWhole(qint64 size);
    bool checkStream();

    QString path;
    Bounds bounds;
    Status state = Status::Unopened;
    qint64 refusedBound = -1;
    QString systemReason;
    bool fromMemory = false;
    QByteArray text;  // the whole text, where it is held
    qsizetype start = 0;  // where its first line begins (after a byte order mark)
    qsizetype pos = 0;
    qint64 checkedBytes = 0;  // of a streamed file
    qint64 checkedLines = 0;
    std::unique_ptr<Stream> stream;
    qint64 lineNo = 0;
    bool endedEarly = false;
};

// The items of a line and their numbers, as the text readers have always
// taken them: the line simplified (runs of white space made one blank, the
// ends trimmed) and split at its blanks, and numbers read as
// QString::toDouble reads them (the C locale; "nan", "inf"; 0 and false for
// anything else). Lines of plain ASCII are split and read without a string
// per item; others go through QString, so the answers are the same bits.
// (TextFileTest::itemsAsSimplifiedSplit, numbersAsToDouble)
class TextItems
{
public:
    TextItems() = default;
    explicit TextItems(QByteArrayView line) { split(line); }
    // Replaces the items by those of line (views into line, or into a copy
    // of it where it was not plain ASCII: valid while line and this live).
    void split(QByteArrayView line);

    // As QString::split gives it: a line of white space alone has one
    // empty item.
    qsizetype size() const { return items.size(); }
    QByteArrayView at(qsizetype i) const { return items.at(i); }
    bool isBlank() const { return items.size() == 1 && items.at(0).isEmpty(); }

    // QString::toDouble of the item, and whether it read as a number.
    static double toDouble(QByteArrayView item, bool *ok);
    // QString::toInt of the item in base 10 (0 where it is not an int).
    static int toInt(QByteArrayView item, bool *ok = nullptr);

private:
    QVarLengthArray<QByteArrayView, 16> items;
    QByteArray unicode;  // the simplified line of a line that was not ASCII
};
