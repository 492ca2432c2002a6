/*
 * Tests ErrPoints, a list of pixel positions read from a text file. The list holds a file name, a
 * width and height taken from a "# Size" line, and a use switch. read replaces the list or, in
 * append mode, adds to it. A refused file returns false, fills an optional refusal text and leaves
 * the list empty, unnamed and off. contains looks up exact (x, y) pairs, and a copied ErrPoints
 * keeps its points after the source is cleared.
 */
#include "common/TestUtil.h"
#include "input/ErrPoints.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Points = QList<QPoint>;

class ErrPointsTest : public QObject
{
    Q_OBJECT
private slots:
    void containsMatchesList()
    {
        ErrPoints e;
        QVERIFY(!e.contains(0, 0));
        // Adding the same point twice keeps both entries, so points() counts 3.
        e.addPoint({3, 4});
        e.addPoint({3, 4});
        e.addPoint({-1, 7});
        QVERIFY(e.contains(3, 4));
        QVERIFY(e.contains(-1, 7));
        // The lookup is by ordered pair: (4, 3) is not (3, 4).
        QVERIFY(!e.contains(4, 3));
        QVERIFY(!e.contains(7, -1));
        QCOMPARE(e.points().size(), 3);
        ErrPoints copy = e;  // a load request's private copy
        e.clearPoints();
        QVERIFY(!e.contains(3, 4));
        QVERIFY(copy.contains(3, 4));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Points>("points");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("plain points") << QByteArray("1 2\n3 4\n") << Points{{1, 2}, {3, 4}} << 0 << 0;
        // A "# Size W H" line sets width and height and drops the points read before it, leaving
        // only (5, 6).
        QTest::newRow("size after points drops them")
            << QByteArray("1 2\n# Size 2048 2048\n5 6\n") << Points{{5, 6}} << 2048 << 2048;
        QTest::newRow("third item ignored, single item adds nothing")
            << QByteArray("10 20 30\n10\n") << Points{{10, 20}} << 0 << 0;
        QTest::newRow("comments") << QByteArray("# a comment 1 2\n10 20 # note\n  \n") << Points{{10, 20}} << 0 << 0;
        QTest::newRow("size with one number adds nothing") << QByteArray("# Size 640\n7 8\n") << Points{{7, 8}} << 0 << 0;
        // A line that does not parse as numbers still adds (0, 0), and repeated lines are listed
        // once each.
        QTest::newRow("malformed gives 0, listed twice")
            << QByteArray("a b\n3 3\n3 3\n") << Points{{0, 0}, {3, 3}, {3, 3}} << 0 << 0;
        QTest::newRow("tabs and CRLF") << QByteArray("4\t5\r\n") << Points{{4, 5}} << 0 << 0;
    }
    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(Points, points);
        QFETCH(int, width);
        QFETCH(int, height);
        QTemporaryDir dir;
        const QString path = dir.filePath("err.dat");
        QVERIFY(TestUtil::writeTextFile(path, text));
        ErrPoints e;
        // The preloaded point and use = true show that a non-append read replaces the list and
        // switches use off.
        e.addPoint({99, 99});
        e.use = true;
        QVERIFY(e.read(path, false));
        QCOMPARE(e.points(), points);
        QCOMPARE(e.width, width);
        QCOMPARE(e.height, height);
        QVERIFY(!e.use);  // the owner switches it on
        // The stored name is the canonical path, not the path as given.
        QCOMPARE(e.fileName, QFileInfo(path).canonicalFilePath());
        for (const QPoint &p : points)
            QVERIFY(e.contains(p.x(), p.y()));
        QVERIFY(!e.contains(99, 99));
    }

    void appendKeepsPointsAndUse()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("err.dat");
        QVERIFY(TestUtil::writeTextFile(path, "1 1\n"));
        ErrPoints e;
        e.addPoint({5, 5});
        // Append mode keeps the earlier points in front and leaves use as it was.
        QVERIFY(e.read(path, true));
        QVERIFY(e.use);
        QCOMPARE(e.points(), (Points{{5, 5}, {1, 1}}));
    }

    // A file that is not read (missing, a FIFO whose open would wait for a
    // writer, a device that never ends, a line longer than any list has)
    // leaves the list empty, unnamed and off, and says why, naming it.
    void refusedFilesLeaveNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << "missing" << "No such file or directory";
        QTest::newRow("fifo") << "fifo" << "not a regular file";
        QTest::newRow("device") << "device" << "not a regular file";
        QTest::newRow("a line over the bound") << "line" << "a line longer than 65536 bytes";
    }
    void refusedFilesLeaveNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QString name = TestUtil::notAFile(dir.path(), kind);
        if (name.isEmpty())
            name = dir.filePath("bad.dat");
        if (kind == "line")
            QVERIFY(TestUtil::writeTextFile(name, "1 2\n" + QByteArray(65537, '3') + "\n"));
        const QString good = dir.filePath("good.dat");
        QVERIFY(TestUtil::writeTextFile(good, "# Size 4 4\n1 2\n"));
        ErrPoints e;
        // A good file read first makes it visible whether the refusal clears its points, size and
        // name.
        QVERIFY(e.read(good, false));
        e.use = true;
        TestUtil::MessageCapture log;
        QString refusal;
        QVERIFY(!e.read(name, false, &refusal));
        QCOMPARE(refusal, name + " not read: " + why);
        // The log gets exactly one "Can't Open" line, apart from the refusal text returned to the
        // caller.
        QCOMPARE(log.count("Can't Open"), 1);
        QVERIFY(e.points().isEmpty());
        QVERIFY(!e.contains(1, 2));
        QVERIFY(!e.use);
        QVERIFY(e.fileName.isEmpty());
    }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(ErrPointsTest)
#include "ErrPointsTest.moc"
