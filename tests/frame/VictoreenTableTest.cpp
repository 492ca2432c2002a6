/*
 * Checks the table of absorption edges and coefficients from the embedded resources, and how
 * VictoreenTable::read copes with malformed text. initTestCase fills the shared victoreenTable
 * once before any slot runs. The slots then probe its rows by Z, its edgeEnergy lookups and the
 * raw resource lines. The helpers below read text into a fresh table through a QBuffer, test a row
 * for all zeros, and split a resource into simplified lines.
 */
#include "frame/VictoreenTable.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// A row is zero only when Z and every one of the EdgeCount edge, C and D values are 0, which is
// how rows left empty by a read are recognised.
bool isZeroRow(const VictoreenEntry &r)
{
    if (r.Z != 0)
        return false;
    for (int e = 0; e < VictoreenTable::EdgeCount; ++e) {
        if (r.edge[e] != 0 || r.C[e] != 0 || r.D[e] != 0)
            return false;
    }
    return true;
}

// A fresh table per call keeps these reads apart from the shared victoreenTable and from each
// other.
std::unique_ptr<VictoreenTable> readText(const QByteArray &text)
{
    auto table = std::make_unique<VictoreenTable>();
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    table->read(buffer);
    return table;
}

// A resource that cannot be opened gives an empty list, so lines.value() returns empty strings and
// the comparisons fail instead of crashing. simplified() folds runs of blanks into one space, so
// splitting on ' ' counts the fields.
QStringList resourceLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QByteArray &l : f.readAll().split('\n'))
        lines << QString::fromUtf8(l).simplified();
    return lines;
}

} // namespace

class VictoreenTableTest : public QObject
{
    Q_OBJECT
private slots:
    // Every slot below that reads victoreenTable depends on this load, which runs once before all
    // of them.
    void initTestCase() { loadVictoreenTable(); }

    void embeddedTableLoads()
    {
        const VictoreenTable &t = victoreenTable;
        // Rows are indexed by Z: row 0 is empty, rows 1 to 92 hold the elements, and rowCount
        // counts row 0 as well. Every row from 93 up to Capacity must stay zero.
        QCOMPARE(t.rowCount, 93);
        QCOMPARE(t.rows[29].Z, 29);
        QCOMPARE(t.rows[29].edge[0], 8.98436029);
        QCOMPARE(t.rows[29].edge[3], 0.935);
        QCOMPARE(t.rows[29].C[0], 176.0);
        QCOMPARE(t.rows[29].D[1], 0.779);
        QCOMPARE(t.rows[1].Z, 1);
        QCOMPARE(t.rows[1].edge[0], 0.0);
        QCOMPARE(t.rows[1].C[0], 0.0127);
        QCOMPARE(t.rows[2].Z, 2);
        QCOMPARE(t.rows[2].edge[0], 0.0); // He's K edge is empty, like H's
        QCOMPARE(t.rows[53].C[4], 12.4);
        QCOMPARE(t.rows[92].edge[0], 115.009);
        QVERIFY(isZeroRow(t.rows[0]));
        for (int z = 93; z < VictoreenTable::Capacity; ++z)
            QVERIFY2(isZeroRow(t.rows[z]), qPrintable(QString::number(z)));
    }

    void everyElementRowHasItsEdges()
    {
        for (int z = 1; z <= 92; ++z) {
            const VictoreenEntry &r = victoreenTable.row(z);
            QCOMPARE(r.Z, z);
            // K edges rise with Z; those of H and He are empty.
            if (z > 3)
                QVERIFY2(r.edge[0] > victoreenTable.row(z - 1).edge[0], qPrintable(QString::number(z)));
        }
    }

    // Spot checks against xraylib 4.0.0 EdgeEnergy (keV), and the table's
    // own value of the Fe K edge.
    void generatedRowsMatchSource_data()
    {
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("edge");
        QTest::addColumn<double>("keV");
        QTest::newRow("Fe K, the table's own value") << 26 << 0 << 7.11326288;
        QTest::newRow("Mn K") << 25 << 0 << 6.539;
        QTest::newRow("Fe LIII") << 26 << 3 << 0.7081;
        QTest::newRow("Fe M1") << 26 << 4 << 0.0929;
        QTest::newRow("Ni K") << 28 << 0 << 8.3328;
        QTest::newRow("Pt LIII") << 78 << 3 << 11.5638;
        QTest::newRow("Li LI") << 3 << 1 << 0.0053;
        QTest::newRow("Ca LII") << 20 << 2 << 0.35;
    }
    void generatedRowsMatchSource()
    {
        QFETCH(int, z);
        QFETCH(int, edge);
        QFETCH(double, keV);
        QCOMPARE(victoreenTable.edgeEnergy(z, edge), keV);
    }

    // A Z with no row loaded, a negative or huge Z, and an edge index of 5 or -1 must all give 0.0
    // rather than read outside the rows.
    void lookupsOutsideTheTableGiveZero_data()
    {
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("edge");
        QTest::newRow("D") << 110 << 0;
        QTest::newRow("Fm") << 100 << 0;
        QTest::newRow("Np, no row loaded") << 93 << 0;
        QTest::newRow("negative Z") << -1 << 0;
        QTest::newRow("huge Z") << 1000000 << 0;
        QTest::newRow("edge 5") << 29 << 5;
        QTest::newRow("edge -1") << 29 << -1;
    }
    void lookupsOutsideTheTableGiveZero()
    {
        QFETCH(int, z);
        QFETCH(int, edge);
        QCOMPARE(victoreenTable.edgeEnergy(z, edge), 0.0);
    }

    void quotedLinesStandVerbatim()
    {
        const QStringList lines = resourceLines(QStringLiteral(":Victoreen1.txt"));
        // In the resource, "=" marks an empty field, so every element line keeps the same number
        // of fields.
        QCOMPARE(lines.value(0).left(2), QStringLiteral("= "));
        QCOMPARE(lines.value(1), QStringLiteral("H 1 = = 0.0127 0.00000466") + QString(" =").repeated(15));
        QCOMPARE(lines.value(29),
                 QStringLiteral("Cu 29 8.98436029 1.38 176 48.3 1.1 11.27128836 15.6 0.779 0.954 "
                                "12.99624444 = = 0.935 13.26033925 = = = = ="));
        QCOMPARE(lines.value(53),
                 QStringLiteral("I 53 33.16858534 0.3738 1120 1100 5.188 2.3887 122 27.1 4.856 2.5226 "
                                "99.6 16.6 4.558 2.7194 43 5.19 = 12.4 0.761"));
        QCOMPARE(lines.value(92),
                 QStringLiteral("U 92 115.009 0.107803887 = = 21.762 0.569727838 = = 20.946 0.591922907 "
                                "= = 17.158 0.722602704 = = = = ="));
        // Each of the 92 element lines has exactly 21 fields, with "=" filling the empty ones.
        for (int i = 1; i <= 92; ++i)
            QCOMPARE(lines.value(i).split(QLatin1Char(' ')).size(), 21);
    }

    void emissionLineTableIsEmbedded()
    {
        const QStringList lines = resourceLines(QStringLiteral(":xray-KLIII.txt"));
        QVERIFY(lines.contains(QStringLiteral(
            "Cu 29 8027.9 8047.8 8905.3 929.5 929.5 949.4 = 8978.9 931.1 951 1096.1")));
        QVERIFY(lines.contains(QStringLiteral("Li 3 = = = = = = = 54.8 = = 5.3")));
    }

    void readsBadTextWithoutHarm()
    {
        auto t = readText("# a comment line\n"
                          "= Z K\n"
                          "Xx 7 nan 0 inf -3 -1 0 0 0 abc\n"
                          "Yy 2147483648 -0.5 = = = 1.5\n"
                          "Zz\n"
                          "\n");
        // The values named in the comments below (nan, inf, a negative one) read as 0, while -0.5
        // as the next line's first edge is kept. A line holding only a symbol and the empty line
        // give zero rows that still count.
        QCOMPARE(t->rowCount, 5);
        QVERIFY(isZeroRow(t->rows[0]));
        QCOMPARE(t->rows[1].Z, 7);
        QCOMPARE(t->rows[1].edge[0], 0.0); // nan
        QCOMPARE(t->rows[1].C[0], 0.0);    // inf
        QCOMPARE(t->rows[1].D[0], 0.0);    // negative
        QCOMPARE(t->rows[1].edge[1], 0.0);
        QCOMPARE(t->rows[2].Z, 0);         // does not fit an int
        QCOMPARE(t->rows[2].edge[0], -0.5);
        QCOMPARE(t->rows[2].edge[1], 1.5);
        QVERIFY(isZeroRow(t->rows[3]));
        QVERIFY(isZeroRow(t->rows[4]));
    }

    void extraLinesNeverPassTheTable()
    {
        QByteArray text;
        // Line i gives Z = i, so the row read for a line can be checked against its position.
        for (int i = 0; i < 250; ++i)
            text += "E " + QByteArray::number(i) + " 1.5\n";
        auto t = readText(text);
        // Reading stops at Capacity even though there are 250 lines. Row 99 shows that rows are
        // filled in line order.
        QCOMPARE(t->rowCount, VictoreenTable::Capacity);
        QCOMPARE(t->rows[99].Z, 99);
        QCOMPARE(t->rows[99].edge[0], 1.5);
    }

    void reloadStartsAtRowZero()
    {
        auto t = readText("a 5 1\nb 6 2\n");
        QBuffer again;
        again.setData("c 9 3\n");
        again.open(QIODevice::ReadOnly);
        t->read(again);
        // A second read starts again at row 0 and sets rowCount to its own row count. Row 1 still
        // holds Z 6 from the first read, because rows beyond the new count are not cleared.
        QCOMPARE(t->rowCount, 1);
        QCOMPARE(t->rows[0].Z, 9);
        QCOMPARE(t->rows[1].Z, 6);
    }
};

QTEST_GUILESS_MAIN(VictoreenTableTest)
#include "VictoreenTableTest.moc"
