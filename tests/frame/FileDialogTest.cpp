/*
 * Checks the project's file dialogs and FDGroup, which keeps a set of dialogs on the same folder.
 * initTestCase builds a temporary tree with folders one and two and a file two/a.tif, then points
 * the global DataRoot at it for the run; cleanupTestCase puts the old value back. When one member
 * emits directoryEntered or currentChanged, the group moves the other members to that folder and
 * leaves the sender alone.
 */
#include "frame/FDGroup.h"
#include "frame/Globals.h"
#include "frame/SelectImgDialog.h"
#include "frame/_FileDialog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Exposes how many receivers a dialog's group signals have.
class ProbeDialog : public _FileDialog
{
public:
    using _FileDialog::_FileDialog;
    // QObject::receivers is protected, so this subclass reads the connection counts, which show
    // that the group connects to each signal once.
    int directoryEnteredReceivers() const { return receivers(SIGNAL(directoryEntered(QString))); }
    int currentChangedReceivers() const { return receivers(SIGNAL(currentChanged(QString))); }
};

QString dirOf(const QFileDialog &d)
{
    return d.directory().absolutePath();
}

} // namespace

class FileDialogTest : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString root, sub1, sub2;
    QString savedDataRoot;

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // The canonical path resolves symbolic links, so it matches the absolute paths the dialogs
        // report.
        root = QDir(tmp.path()).canonicalPath();
        sub1 = root + QStringLiteral("/one");
        sub2 = root + QStringLiteral("/two");
        QVERIFY(QDir().mkpath(sub1));
        QVERIFY(QDir().mkpath(sub2));
        QFile f(sub2 + QStringLiteral("/a.tif"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // DataRoot is global, so it is saved here for cleanupTestCase to restore.
        savedDataRoot = DataRoot;
        DataRoot = root;
    }
    void cleanupTestCase() { DataRoot = savedDataRoot; }

    void fileDialogOpensInDataRoot()
    {
        _FileDialog d(QStringLiteral("Pick a file"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Pick a file"));
        QVERIFY(d.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dirOf(d), root);

        // A dialog reads DataRoot when it is built: later opens in sub1, while d stays in root.
        DataRoot = sub1;
        _FileDialog later;
        DataRoot = root;
        QCOMPARE(dirOf(later), sub1);
        QCOMPARE(dirOf(d), root);
        QVERIFY(later.windowTitle().isEmpty());
    }

    void selectImgDialogModes_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("mode");
        QTest::newRow("one file") << true << int(QFileDialog::ExistingFile);
        QTest::newRow("several files") << false << int(QFileDialog::ExistingFiles);
    }
    void selectImgDialogModes()
    {
        QFETCH(bool, single);
        QFETCH(int, mode);
        SelectImgDialog d(single, QStringLiteral("I1 Data"));
        QCOMPARE(int(d.fileMode()), mode);
        QCOMPARE(d.acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(d.windowTitle(), QStringLiteral("I1 Data"));
        QVERIFY(d.testOption(QFileDialog::DontUseNativeDialog));
        const QStringList filters{
            QStringLiteral("ZBRQ Files, IMG Files, Tiff Files (*.dat *.img *.tif *.tiff)"),
            QStringLiteral("Any Files (* *.*)")};
        QCOMPARE(d.nameFilters(), filters);
        QCOMPARE(d.selectedNameFilter(), filters.first());
        QCOMPARE(dirOf(d), root);
    }

    void addingTwiceKeepsOneEntry()
    {
        FDGroup group;
        ProbeDialog a;
        const int enteredBefore = a.directoryEnteredReceivers();
        const int changedBefore = a.currentChangedReceivers();
        group.add(&a);
        group.add(&a);
        QCOMPARE(group.dialogs().size(), 1);
        // A second add neither duplicates the entry nor connects a second time.
        QCOMPARE(a.directoryEnteredReceivers(), enteredBefore + 1);
        QCOMPARE(a.currentChangedReceivers(), changedBefore + 1);
    }

    void enteringAFolderMovesTheOthers()
    {
        FDGroup group;
        _FileDialog a, b, c;
        group.add(&a);
        group.add(&b);
        group.add(&c);
        // The user enters sub1 in a: a shows it already and emits.
        a.setDirectory(sub1);
        emit a.directoryEntered(sub1);
        QCOMPARE(dirOf(a), sub1);
        QCOMPARE(dirOf(b), sub1);
        QCOMPARE(dirOf(c), sub1);

        // The sender is never reset, even when it shows another folder.
        emit b.directoryEntered(sub2);
        // b sent the folder, so it keeps sub1 while a and c move to sub2.
        QCOMPARE(dirOf(b), sub1);
        QCOMPARE(dirOf(a), sub2);
        QCOMPARE(dirOf(c), sub2);
    }

    void highlightingAFileMovesTheOthers()
    {
        FDGroup group;
        _FileDialog a, b;
        group.add(&a);
        group.add(&b);
        a.setDirectory(sub2);
        emit a.currentChanged(sub2 + QStringLiteral("/a.tif"));
        // A highlighted file moves the others to the folder that holds it.
        QCOMPARE(dirOf(b), sub2);
        QCOMPARE(dirOf(a), sub2);

        // A path that does not exist has no folder: the working directory.
        emit a.currentChanged(sub1 + QStringLiteral("/missing.tif"));
        // For a path that does not exist, b lands in the working directory and the sender a keeps
        // sub2.
        QCOMPARE(dirOf(b), QDir::current().absolutePath());
        QCOMPARE(dirOf(a), sub2);
    }

    void survivesADeletedMember()
    {
        FDGroup group;
        _FileDialog a;
        auto b = std::make_unique<_FileDialog>();
        auto c = std::make_unique<_FileDialog>();
        group.add(&a);
        group.add(b.get());
        group.add(c.get());
        b.reset();
        // A destroyed member drops out of the list, and the group still moves the members that
        // remain.
        QCOMPARE(group.dialogs(), QList<QFileDialog *>({&a, c.get()}));
        emit a.directoryEntered(sub1);
        QCOMPARE(dirOf(*c), sub1);
        // Adding a member that is already present does not grow the list.
        group.add(c.get());
        QCOMPARE(group.dialogs().size(), 2);
    }

    void groupLeavesItsDialogs()
    {
        _FileDialog a;
        {
            FDGroup group;
            group.add(&a);
        }
        a.setDirectory(sub2);
        // Once the group is gone, the signal moves no dialog, and a stays in the folder it was set
        // to.
        emit a.directoryEntered(sub2);
        QCOMPARE(dirOf(a), sub2);
    }
};

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
