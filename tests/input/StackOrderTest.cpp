#include "input/StackOrder.h"

#include "input/EOFSetup.h"
#include "input/TiffData.h"

#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double noE = EOFSetup::NoEnergy;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();
// (file number, energy) of a load's images, as the readers handed them over.
using Files = QList<QPair<int, double>>;

} // namespace

class StackOrderTest : public QObject
{
    Q_OBJECT
private slots:
    // Images arriving at these energies, the first load's up to addFrom and
    // an Add's after it, each put at StackOrder::placeOf: the stack, as the
    // arrival numbers of its images, and its first image out of order.
    void imagesTakeTheirPlaceInRisingEnergy_data()
    {
        QTest::addColumn<QList<double>>("arriving");
        QTest::addColumn<int>("addFrom");
        QTest::addColumn<QList<int>>("stack");
        QTest::addColumn<int>("outOfOrder");
        QTest::newRow("rising: each goes last") << QList<double>{8900, 8901.5, 8903} << 3 << QList<int>{0, 1, 2} << -1;
        QTest::newRow("falling") << QList<double>{8903, 8902, 8901} << 3 << QList<int>{2, 1, 0} << -1;
        QTest::newRow("names across a power of ten")
            << QList<double>{10000, 10002, 10004, 9996, 9998} << 5 << QList<int>{3, 4, 0, 1, 2} << -1;
        QTest::newRow("an Add between") << QList<double>{8900, 8902, 8904, 8901, 8903} << 3
                                        << QList<int>{0, 3, 1, 4, 2} << -1;
        QTest::newRow("an Add below") << QList<double>{8904, 8905, 8900, 8901} << 2 << QList<int>{2, 3, 0, 1} << -1;
        QTest::newRow("two at one energy in one load, in the order they came")
            << QList<double>{8902, 8900, 8902, 8901} << 4 << QList<int>{1, 3, 0, 2} << 3;
        QTest::newRow("an Add of energies by position, restarting")
            << QList<double>{0, 1, 2, 0, 1} << 3 << QList<int>{0, 1, 2, 3, 4} << 3;
        QTest::newRow("an Add at the last energy") << QList<double>{1, 2, 2, 3} << 2 << QList<int>{0, 1, 2, 3} << 2;
        QTest::newRow("without energy last, and all after it")
            << QList<double>{8903, noE, 8902, 8904} << 4 << QList<int>{0, 1, 2, 3} << 1;
        QTest::newRow("not a number, infinite: without energy")
            << QList<double>{8902, 8901, notANumber, infinite} << 4 << QList<int>{1, 0, 2, 3} << 2;
        QTest::newRow("one without energy") << QList<double>{noE} << 1 << QList<int>{0} << 0;
    }
    void imagesTakeTheirPlaceInRisingEnergy()
    {
        QFETCH(QList<double>, arriving);
        QFETCH(int, addFrom);
        QFETCH(QList<int>, stack);
        QFETCH(int, outOfOrder);
        std::vector<std::unique_ptr<TiffData>> images;
        QList<TiffData *> s;
        QSet<const TiffData *> load;
        for (const double e : arriving) {
            if (int(images.size()) == addFrom)
                load.clear();
            images.push_back(std::make_unique<TiffData>());
            images.back()->energy = e;
            // The table's -1 is the mark of an energy not assigned.
            images.back()->energyAssigned = e != noE;
            const qsizetype at = StackOrder::placeOf(s, images.back().get(), load);
            QVERIFY(at >= 0 && at <= s.size());
            s.insert(at, images.back().get());
            load.insert(images.back().get());
        }
        QList<int> arrival;
        for (const TiffData *d : s)
            arrival << int(std::find_if(images.begin(), images.end(), [d](const auto &p) { return p.get() == d; })
                           - images.begin());
        QCOMPARE(arrival, stack);
        QCOMPARE(StackOrder::firstOutOfOrder(s), qsizetype(outOfOrder));
    }

    // Whether a load's files came in another order than rising energy,
    // taken in the order of their numbers, not of their arrival.
    void filesFall_data()
    {
        QTest::addColumn<double>("before");
        QTest::addColumn<Files>("arrived");
        QTest::addColumn<bool>("fall");
        QTest::newRow("rising, in order") << notANumber << Files{{0, 8900}, {1, 8901}, {2, 8902}} << false;
        QTest::newRow("rising, handed over out of order")
            << notANumber << Files{{0, 8900}, {2, 8902}, {1, 8901}, {4, 8904}, {3, 8903}} << false;
        QTest::newRow("falling") << notANumber << Files{{0, 8902}, {1, 8901}} << true;
        QTest::newRow("names across a power of ten")
            << notANumber << Files{{0, 10000}, {1, 10002}, {2, 9996}, {3, 9998}} << true;
        QTest::newRow("two at one energy") << notANumber << Files{{0, 8900}, {1, 8900}, {2, 8901}} << false;
        QTest::newRow("an Add above the stack") << 8899.0 << Files{{0, 8900}, {1, 8901}} << false;
        QTest::newRow("an Add between the stack's images") << 8904.0 << Files{{0, 8901}, {1, 8903}} << true;
        QTest::newRow("none") << notANumber << Files{} << false;
    }
    void filesFall()
    {
        QFETCH(double, before);
        QFETCH(Files, arrived);
        QFETCH(bool, fall);
        std::vector<std::pair<int, double>> files;
        for (const auto &f : arrived)
            files.emplace_back(f.first, f.second);
        QCOMPARE(StackOrder::filesFall(before, files), fall);
    }

    // Energies calculated from 0 eV down by 1 eV: the -1 eV among them is an
    // energy like the others, and the stack is put in rising order; the
    // same value where the assignment gave no energy goes last, and keeps
    // the stack from rising there.
    void calculatedMinusOneIsAnEnergy()
    {
        for (const bool assigned : {true, false}) {
            std::vector<std::unique_ptr<TiffData>> images;
            QList<TiffData *> s;
            QSet<const TiffData *> load;
            for (const double e : {0.0, -1.0, -2.0}) {
                images.push_back(std::make_unique<TiffData>());
                images.back()->energy = e;
                images.back()->energyAssigned = assigned || e != -1.0;
                s.insert(StackOrder::placeOf(s, images.back().get(), load), images.back().get());
                load.insert(images.back().get());
            }
            QList<double> energies;
            for (const TiffData *d : std::as_const(s))
                energies << d->energy;
            QCOMPARE(energies, assigned ? QList<double>({-2, -1, 0}) : QList<double>({0, -1, -2}));
            QCOMPARE(StackOrder::firstOutOfOrder(s), assigned ? qsizetype(-1) : qsizetype(1));
        }
    }
};

QTEST_GUILESS_MAIN(StackOrderTest)
#include "StackOrderTest.moc"
