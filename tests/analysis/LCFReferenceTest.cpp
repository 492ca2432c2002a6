/*
 * Checks the reference panel LCFReference through its public fields and widgets: its state on
 * construction, loading a file through its XFS selector and the read-outs that follow, how
 * unreadable or empty files are refused, how setStd reads its Victoreen argument, the fraction and
 * amount labels, edits of the energy shift, and re-analysis when the Victoreen box is toggled.
 * Each slot builds a fresh LCFReference, while files go into one temporary directory shared by the
 * whole test object. QSignalSpy records show which changes emit newFileSelected, newDeltaE or
 * fileSaid.
 */
#include "analysis/LCFReference.h"

#include "AnalysisFixtures.h"
#include "common/TestUtil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A two-column spectrum file: a smooth step of height `jump` at e0 (eV).
QString writeEdgeFile(const QTemporaryDir &dir, const QString &name, double e0, double jump)
{
    // The values sit at 0.3 below the step and rise by jump above it, so jump 1.0 at 9000 eV goes
    // from about 0.3 to about 1.3.
    const Spectrum s = AnalysisFixtures::series(e0 - 200, e0 + 300, 1, [&](double e) {
        return 0.3 + jump * AnalysisFixtures::smoothStep(e, e0, 10);
    });
    QByteArray text;
    for (const QPointF &p : s.points)
        text += QByteArray::number(p.x(), 'g', 10) + ' ' + QByteArray::number(p.y(), 'g', 10) + '\n';
    const QString path = dir.filePath(name);
    // Returns an empty string when the file cannot be written.
    return TestUtil::writeTextFile(path, text) ? path : QString();
}

} // namespace

// The directory lives as long as the test object, so a file written earlier in a slot can be
// loaded again later in it.
class LCFReferenceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void construction()
    {
        LCFReference r;
        QCOMPARE(r.objectName(), QStringLiteral("LCFReference"));
        // A fresh panel holds two maps named in order, with zero weight, offset and shift, the
        // offset switched on, and no points.
        QCOMPARE(r.maps.size(), 2);
        QCOMPARE(r.maps[0]->name, QStringLiteral("LCF Ref 1"));
        QCOMPARE(r.maps[1]->name, QStringLiteral("LCF Ref 2"));
        QCOMPARE(r.weight, 0.0);
        QVERIFY(r.useOffset);
        QCOMPARE(r.offset, 0.0);
        QCOMPARE(r.eShift, 0.0);
        QVERIFY(r.points.isEmpty());
        // The Use box is visible and the Show button carries the colour #ffaa00; with nothing
        // loaded the reference does not count as used.
        QVERIFY(!r.XFS->Use->isHidden());
        QVERIFY(r.Show->styleSheet().contains("#ffaa00"));
        QVERIFY(!r.isUsed());
    }

    void readsAndAnalysesAFile()
    {
        LCFReference r;
        QSignalSpy selected(&r, &LCFReference::newFileSelected);
        const QString path = writeEdgeFile(dir, "cu.dat", 9000, 1.0);
        // Loading through the selector reads and analyses the file, and emits newFileSelected
        // exactly once.
        r.XFS->load(path);
        QCOMPARE(selected.count(), 1);
        QVERIFY(!r.points.isEmpty());
        // The analysed mid-point lands within 2 eV of the 9000 eV step that writeEdgeFile wrote.
        QVERIFY(std::abs(r.midx - 9000) < 2);
        // Both read-outs show their values at six significant digits.
        QCOMPARE(r.DMut->text(), QString::number(r.dMut, 'g', 6));
        QCOMPARE(r.MidE->text(), QString::number(r.midx, 'g', 6));
        // A good load tints the selector light yellow.
        QVERIFY(r.XFS->Selected->styleSheet().contains("255, 255, 224"));
        QVERIFY(r.isUsed());
        // Unchecking Use takes the reference out of use, and refData reports it unused as well.
        r.XFS->setUse(false);
        QVERIFY(!r.isUsed());
        QVERIFY(!r.refData().used);
    }

    // A file that cannot be read leaves the reference without points: it can
    // never fit with the data of the file before, and it takes no part.
    void badFileEmptiesAndKeepsReadOuts()
    {
        LCFReference r;
        r.XFS->load(writeEdgeFile(dir, "good.dat", 9000, 1.0));
        // The read-outs from the good file are kept to show that a failed load does not touch
        // them.
        const QString dMut = r.DMut->text(), midE = r.MidE->text();
        QVERIFY(r.isUsed());
        QSignalSpy selected(&r, &LCFReference::newFileSelected);
        QSignalSpy dE(&r, &LCFReference::newDeltaE);
        QSignalSpy refused(&r, &LCFReference::fileSaid);
        // A missing file emits fileSaid once with the path and the system error text, clears both
        // the raw and the double-normalized points, and emits neither newFileSelected nor
        // newDeltaE.
        r.XFS->load(dir.filePath("missing.dat"));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), dir.filePath("missing.dat") + " not read: No such file or directory");
        QVERIFY(r.points.isEmpty());
        QVERIFY(r.doubleNormalized.points.isEmpty());
        QVERIFY(!r.isUsed());
        QVERIFY(!r.refData().used);
        QVERIFY(r.refData().spectrum.points.isEmpty());
        QCOMPARE(r.DMut->text(), dMut);
        QCOMPARE(r.MidE->text(), midE);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(dE.count(), 0);
        // A refused file tints the selector pale red.
        QVERIFY(r.XFS->Selected->styleSheet().contains("255, 240, 240"));

        // A file without data is treated alike.
        QVERIFY(TestUtil::writeTextFile(dir.filePath("empty.dat"), "# nothing\n"));
        // A file holding only a comment line is refused with its own message, "it holds no point".
        r.XFS->load(dir.filePath("empty.dat"));
        QVERIFY(r.points.isEmpty());
        QVERIFY(!r.isUsed());
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.last().first().toString(), dir.filePath("empty.dat") + " not read: it holds no point");
        // A later good file counts again.
        r.XFS->load(dir.filePath("good.dat"));
        // Loading good.dat again makes the reference used, so a refusal leaves no lasting mark.
        QVERIFY(r.isUsed());
    }

    void setStdVictoreen_data()
    {
        // The rows cover the last argument of setStd: "vic" in either case, or a positive number,
        // checks the Victoreen box, while zero, a negative number, text with a letter, or a number
        // too long leave it unchecked.
        QTest::addColumn<QString>("isVic");
        QTest::addColumn<bool>("victoreen");
        QTest::newRow("vic") << "vic" << true;
        QTest::newRow("VIC") << "VIC" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("-3") << "-3" << false;
        QTest::newRow("x1") << "x1" << false;
        QTest::newRow("too large") << "99999999999" << false;
    }

    void setStdVictoreen()
    {
        QFETCH(QString, isVic);
        QFETCH(bool, victoreen);
        LCFReference r;
        QSignalSpy dE(&r, &LCFReference::newDeltaE);
        const QString path = writeEdgeFile(dir, "std.dat", 8980, 0.8);
        // Use is cleared first so that the test can show setStd turns it back on.
        r.XFS->setUse(false);
        // setStd puts 3.25 into eShift, offset and the DeltaE field without emitting newDeltaE,
        // then loads the path and marks it chosen.
        r.setStd(true, 3.25, path, isVic);
        QCOMPARE(r.IsVictreen->isChecked(), victoreen);
        QVERIFY(r.XFS->Use->isChecked());
        QVERIFY(r.XFS->chosen);
        QCOMPARE(r.XFS->Selected->text(), path);
        QCOMPARE(r.eShift, 3.25);
        QCOMPARE(r.offset, 3.25);
        QCOMPARE(r.DeltaE->text(), QStringLiteral("3.25"));
        QCOMPARE(dE.count(), 0);
        QVERIFY(!r.points.isEmpty());
        QVERIFY(!r.DMut->text().isEmpty());
        QVERIFY(r.isUsed());
    }

    void setStdWithBadPath()
    {
        LCFReference r;
        // The path lies under a folder that does not exist: Use is still checked and eShift still
        // set, but with no points the reference is unused and DMut stays empty.
        r.setStd(true, 1.0, dir.filePath("nowhere/none.dat"), "0");
        QVERIFY(r.points.isEmpty());
        QVERIFY(r.XFS->Use->isChecked());
        QVERIFY(!r.isUsed());
        QCOMPARE(r.DMut->text(), QString());
        QCOMPARE(r.eShift, 1.0);
    }

    void fractionAndAmount_data()
    {
        // setFraction shows the weight as a percentage with two decimals in a field five
        // characters wide, so 0.001 shows as " 0.10" with a leading blank, while 100.00 fills the
        // field.
        QTest::addColumn<double>("w");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0.4567") << 0.4567 << "45.67";
        QTest::newRow("1") << 1.0 << "100.00";
        QTest::newRow("0.001") << 0.001 << " 0.10";
        QTest::newRow("-0.25") << -0.25 << "-25.00";
    }

    void fractionAndAmount()
    {
        QFETCH(double, w);
        QFETCH(QString, shown);
        LCFReference r;
        r.setFraction(w);
        QCOMPARE(r.R->text(), shown);
        QCOMPARE(r.weight, w);
        // setAmount shows six significant digits; for example 0.4567 * 3 shows as 1.3701.
        r.setAmount(w * 3);
        QCOMPARE(r.T->text(), QString::number(w * 3, 'g', 6));
    }

    void deltaEEditing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("3.5") << "3.5" << 3.5;
        QTest::newRow("not a number") << "abc" << 0.0;
    }

    void deltaEEditing()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        LCFReference r;
        QSignalSpy dE(&r, &LCFReference::newDeltaE);
        r.DeltaE->setText(typed);
        // Finishing an edit emits newDeltaE once and copies the value into eShift and offset; text
        // that is not a number counts as 0 but stays in the field as typed.
        emit r.DeltaE->editingFinished();
        QCOMPARE(dE.count(), 1);
        QCOMPARE(r.eShift, value);
        QCOMPARE(r.offset, value);
        QCOMPARE(r.DeltaE->text(), typed);
        // refData carries the same shift.
        QCOMPARE(r.refData().deltaE(), value);
    }

    void toggleVictoreenReanalysesOnly()
    {
        LCFReference r;
        // Nothing loaded: analyses an empty spectrum, changes no read-out.
        r.IsVictreen->setChecked(true);
        QVERIFY(r.points.isEmpty());
        QCOMPARE(r.DMut->text(), QString());

        r.XFS->load(writeEdgeFile(dir, "toggle.dat", 9000, 1.0));
        const QString shown = r.DMut->text();
        const QList<QPointF> victoreen = r.doubleNormalized.points;
        // The same points analysed with straight lines, as the toggle must give.
        XafsSpectrum straight = r;
        // Only the copy is analysed here, so r keeps its own Victoreen result for the comparisons
        // below.
        straight.analyzeSpectrum(1);
        // The two line forms must give different curves, or the toggle checks below would prove
        // nothing.
        QVERIFY(straight.doubleNormalized.points != victoreen);

        QSignalSpy selected(&r, &LCFReference::newFileSelected);
        // Unchecking the box re-analyses with straight lines: the curve matches the copy, DMut
        // keeps its text and newFileSelected is not emitted.
        r.IsVictreen->setChecked(false);
        QCOMPARE(r.doubleNormalized.points, straight.doubleNormalized.points);
        QCOMPARE(r.DMut->text(), shown);
        QCOMPARE(selected.count(), 0);
        // Checking the box again brings back the first curve, still without newFileSelected.
        r.IsVictreen->setChecked(true);
        QCOMPARE(r.doubleNormalized.points, victoreen);
        QCOMPARE(selected.count(), 0);
    }
};

// QTEST_MAIN sets up a full application, which the panel's widgets need.
QTEST_MAIN(LCFReferenceTest)
#include "LCFReferenceTest.moc"
