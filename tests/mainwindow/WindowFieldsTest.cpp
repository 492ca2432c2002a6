// The windows of the program opened as a user opens them, in the language of
// the environment: under LANG=ja... the embedded Japanese catalogue is
// installed, as the program does without "-e", and the fonts are those
// fontconfig picks for Japanese. With LUMETRA_TEST_EDITION=earlier the
// windows are those of the earlier edition. CMake runs this test in English
// and in Japanese, on a desktop's screen (1600 x 1200) and on a laptop's
// (1366 x 768), each described to the offscreen platform.
//
// Every line edit the program writes a number or a name into must show the
// longest such text whole at the size its window opens at. The texts are
// this test's own account of what the program writes, field by field; a
// field it has no account of fails the test, so a new field is looked at.
//
// Every window must open on its screen and be usable there whole: its
// minimum size and the size it opens at lie within the room the screen has
// for a window (FieldWidth::screenRoom), and what does not fit is scrolled
// to. The main window shows all its rows, from the data panel to the status
// bar, without scrolling on a 1366 x 768 screen.

#include "mainwindow/Body.h"

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "analysis/Analyzer.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "earlier/Edition.h"
#include "earlier/ResultReadout.h"
#include "display/ColorTables.h"
#include "display/CrossSView.h"
#include "display/MouseEvents.h"
#include "frame/ConfigStore.h"
#include "frame/ElementTable.h"
#include "frame/FieldWidth.h"
#include "frame/Globals.h"
#include "frame/Startup.h"
#include "frame/VictoreenTable.h"
#include "input/TiffWriter.h"
#include "mainwindow/ScanArea.h"

#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QLineEdit>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// What the program writes into one field.
struct Writes
{
    QStringList texts;
    bool names = false; // paths: the file's name must show whole, the folder may scroll off
};

// The forms whose fields are listed, by class name.
const QStringList kForms{
    QStringLiteral("Body"),        QStringLiteral("SelectDataFiles"), QStringLiteral("XafsFileSelect"),
    QStringLiteral("Analyzer"),    QStringLiteral("LCFReference"),    QStringLiteral("ElemCtrl"),
    QStringLiteral("AElemsConds"), QStringLiteral("CalibCtrl"),       QStringLiteral("EOFSetup"),
    QStringLiteral("FVView"),      QStringLiteral("ImgProc"),         QStringLiteral("SaveDataCfg"),
    QStringLiteral("TwoDASaveConds"), QStringLiteral("XafsView"),     QStringLiteral("Analyzer2"),
    QStringLiteral("Stats"), QStringLiteral("SumUpCtrl")};

QString formOf(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const QString c = QString::fromLatin1(p->metaObject()->className());
        if (kForms.contains(c))
            return c;
    }
    return QStringLiteral("?");
}

// The longest texts of each field, keyed "Form.Field".
QHash<QString, Writes> writtenTexts()
{
    // QString::number(v, 'g', 6) of results: any sign and size.
    const QStringList results{QStringLiteral("-5.26379e-05"), QStringLiteral("-0.000123457"),
                              QStringLiteral("-123457"), QStringLiteral("1.05444")};
    // The same of parameters: energies, exposures, steps, offsets.
    const QStringList params{QStringLiteral("-123.456"), QStringLiteral("8984.36"), QStringLiteral("12345.6"),
                             QStringLiteral("0.00125"), QStringLiteral("-20")};
    // QString::number(v, 'g', 4).
    const QStringList results4{QStringLiteral("-5.264e-05"), QStringLiteral("0.005674"), QStringLiteral("-0.0001235")};
    const QStringList files{QStringLiteral("/tmp/lumetra-demo/refB_Cu2O.dat"),
                            QStringLiteral("/home/user/2024-05-17/Cu_foil_ref.dat"),
                            QStringLiteral("/home/user/maps/phaseA_edge.png")};
    // Every edge energy of the table, as the element and edge fields write them.
    QStringList edges;
    for (int z = 1; z < victoreenTable.rowCount; ++z)
        for (int e = 0; e < 4; ++e) {
            const double ev = victoreenTable.edgeEnergy(z, e) * 1000;
            if (std::isfinite(ev) && ev > 0)
                edges << QString::number(ev, 'g', 6);
        }
    QStringList symbols;
    for (int z = 1; z < ElementCount; ++z)
        symbols << elementTable[z].symbol;

    QHash<QString, Writes> t;
    auto put = [&t](const QString &form, const QStringList &fields, const QStringList &texts, bool names = false) {
        for (const QString &f : fields)
            t.insert(form + QLatin1Char('.') + f, Writes{texts, names});
    };
    auto list = [](const char *names) { return QString::fromLatin1(names).split(QLatin1Char(' ')); };

    put("Body", list("vHWidth_ vVWidth_ aHWidth_ aVWidth_ ImgNo"), {"2048", "9999"});
    put("Body", list("PosX PosY"), {QString::asprintf("% 4d", 2047), QString::asprintf("% 4d", -2048)});
    put("Body", list("Value"), {"-12,345.6789", "6.554e+04", "-5.2638"});
    put("Body", list("PosLbl"), {"A00", "P007", "pos01"});
    put("Body", list("SuggestingElm"), symbols);
    put("Body", list("SuggestingEeV"), edges);
    put("Body", list("DeGlitchFactor DeGlitchRatio DPreE DPostS ThJumpSigma DarkExpTime"), params);
    put("Body", list("DMut SigmaPre SigmaPost"), results4);
    put("SelectDataFiles", list("ExpTime"), params);
    put("SelectDataFiles", list("CutFirst Skip CutLast"), {"9999"});
    put("XafsFileSelect", list("Selected"), files, true);
    put("Analyzer", list("DispDEdge DispZansa ElemsCorrelation FVdM FVdE12"), results);
    put("Analyzer",
        list("DEdgeMidRatio DEdgeCWStepAt DEdgeCWStepWeV DEdgeCWStepDEeV DEdgeCWFullRangeEV DEdgeCWInitDEeV "
             "DEdgeCWMinDEeV LCFRange1 LCFRange2 RatioScaleMax RatioScaleMin DMutScaleMax DMutScaleMin "
             "UpperLimitV CorTh RAAtEV RAFactor FVeStep FVElimReg"),
        params);
    put("Analyzer", list("AElemNames"), {"Fe Co Ni-LIII Cu Zn"});
    put("Analyzer", list("Map1Name Map2Name"), files, true);
    QStringList elementEdges;
    for (const QString &s : std::as_const(symbols))
        for (const char *edge : {"K", "LI", "LII", "LIII"})
            elementEdges << s + QLatin1Char('-') + QLatin1String(edge);
    put("ElemCtrl", list("Name"), elementEdges);
    put("ElemCtrl", list("No"), {"109"});
    // Energies of the edges and of the regions of interest (eV).
    put("ElemCtrl", list("Eng ROIs ROIe"), edges + QStringList{"7000", "8984.36", "12345.6"});
    put("ElemCtrl", list("PrePostDE Th ThDMut"), params);
    // The standard ratio is set from the ratio found.
    put("ElemCtrl", list("DMuT Ratio DE StdRatio"), results);
    put("ElemCtrl", list("ROI NROI"), {"-5.26", "12345", "0.123"});
    put("AElemsConds", list("BGVDMut BGVDMutR BGVDE BGVROI BGVNROI"), params);
    put("LCFReference", list("DeltaE"), params);
    put("LCFReference", list("MidE"), edges + params);
    put("LCFReference", list("DMut T"), results);
    put("LCFReference", list("R"), {QString::asprintf("%5.2f", 12.3456), "-123.45", "100.00"});
    put("CalibCtrl", list("EdgeEeV"), edges + params);
    put("CalibCtrl", list("DEw DEs MinDEs"), params);
    put("CalibCtrl", list("DEMin DEMax DEAvr DESigma"), results);
    put("CalibCtrl", list("Width Height XOffset YOffset"), {"2048", "-2048", "20480"});
    put("CalibCtrl", list("EMPFileName"), files, true);
    put("EOFSetup", list("Pattern"), {"(\\d|)\\d\\d\\d\\d_\\d\\d\\d\\d", "\\d\\d\\d\\d\\.\\d\\deV"});
    put("EOFSetup", list("Factor Start Delta End"), params);
    put("EOFSetup", list("NumOfPoints"), {"1000", "99999"});
    put("EOFSetup", list("RefFilePath"), files, true);
    put("FVView", list("kernelHW_"), {"10", "9999"});
    put("FVView", list("kernelBVal_ cRange_"), params);
    put("ImgProc", list("BinThV MinEdgeV MaxEdgeV"), results);
    put("ImgProc", list("NormScolarP"), {"-0.123", "0.9876"});
    put("ImgProc", list("ShiftX ShiftY"), {"-2048", "12"});
    put("SaveDataCfg", list("TiffScaleMin TiffScaleMax"), params);
    put("TwoDASaveConds", list("BaseFolder"), {"/home/user/maps/2024-05-17_Cu"}, true);
    put("TwoDASaveConds", list("BaseName AdditionalTag"), {"res2DA", "phaseA_Cu2O_run12"}, true);
    put("XafsView", list("XVal YVal"), results + QStringList{"8984.4", "-0.123"});
    put("Analyzer2", list("DarkTh HistgMax"), params);
    put("Analyzer2", list("HistgBins"), {"100", "9999"});
    put("SumUpCtrl", list("SumUpFrom SumUpTo"), {"0", "1000", "9999"});
    put("Stats", list("Bins"), {"100", "100000"});
    put("Stats", list("Num"), {"4194304"});
    put("Stats", list("X Val Mean Sigma SelMean SelSigma SelMin SelMax"), results);
    return t;
}

// The narrowest field seen: its width against the width its text needs.
struct Narrowest
{
    QString field;
    QString text;
    int width = 0;
    int needed = 1;
    void see(const QString &f, const QString &t, int w, int n)
    {
        if (field.isEmpty() || double(w) / n < double(width) / needed) {
            field = f;
            text = t;
            width = w;
            needed = n;
        }
    }
};

} // namespace

class WindowFieldsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fieldsShowTheirTextsWhole();
    void pictureShowsTheWholeImage_data();
    void pictureShowsTheWholeImage();
    void cleanupTestCase();

private:
    // Checks the visible fields of `window` (opened as `state`) and returns
    // one line per field that cuts a text.
    QStringList check(QWidget *window, const QString &state);
    // Lines for a window whose minimum or present size does not fit the
    // room of its screen; writes its figures to the log.
    QStringList checkSize(QWidget *window, const QString &state);

    QTranslator translator;
    bool japanese = false;
    // The main window the pictures of every shape are shown in, and the
    // size it opened at.
    std::unique_ptr<Body> picturesWindow;
    QSize picturesWindowOpened;
    QHash<QString, Writes> texts;
    Narrowest narrowestNumber;
    Narrowest narrowestName;
    QSet<QString> cutFields;
};

void WindowFieldsTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    QApplication::setStyle(QStringLiteral("Fusion"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    if (qEnvironmentVariable("LUMETRA_TEST_EDITION") == QLatin1String("earlier"))
        Edition::set(Edition::Earlier);
    japanese = QLocale::system().language() == QLocale::Japanese;
    if (japanese) {
        QVERIFY(Startup::installTranslation(translator, QCoreApplication::applicationDirPath()));
        // Measured with a font that has the Japanese glyphs, as on a desktop
        // in Japanese; tools/install-deps.sh installs one.
        const QString family = QFontInfo(QApplication::font()).family();
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese),
                 qPrintable(QStringLiteral("no Japanese font: the windows are measured with %1").arg(family)));
    }
    qInfo("%s edition, %s, font %s, screen %dx%d", Edition::isEarlier() ? "earlier" : "main",
          japanese ? "Japanese" : "English", qPrintable(QFontInfo(QApplication::font()).family()),
          QGuiApplication::primaryScreen()->availableSize().width(),
          QGuiApplication::primaryScreen()->availableSize().height());
}

void WindowFieldsTest::cleanupTestCase()
{
    picturesWindow.reset();
    Edition::set(Edition::Main);
    QCoreApplication::removeTranslator(&translator);
}

namespace {

// Lets the layouts settle: a change inside a window reaches the window's
// own minimum through one posted layout request per level of nesting, and
// a level may pass a turn without a change the window shows.
void settle(const QList<QWidget *> &windows)
{
    auto state = [&windows] {
        QList<QRect> s;
        for (const QWidget *w : windows)
            s << QRect(QPoint(w->minimumWidth(), w->minimumHeight()), w->size());
        return s;
    };
    int quiet = 0;
    for (int round = 0; round < 200 && quiet < 10; ++round) {
        const QList<QRect> before = state();
        QCoreApplication::processEvents();
        quiet = state() == before ? quiet + 1 : 0;
    }
}

QString sizeText(const QSize &s)
{
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

} // namespace

QStringList WindowFieldsTest::checkSize(QWidget *window, const QString &state)
{
    QStringList wrong;
    const QSize room = FieldWidth::screenRoom(window);
    const QSize least = window->minimumSize();
    qInfo("%s %s: minimum %s, opens at %s (room %s)", japanese ? "Japanese" : "English", qPrintable(state),
          qPrintable(sizeText(least)), qPrintable(sizeText(window->size())), qPrintable(sizeText(room)));
    if (least.width() > room.width() || least.height() > room.height())
        wrong << QStringLiteral("%1: minimum %2 does not fit the room %3").arg(state, sizeText(least), sizeText(room));
    if (window->width() > room.width() || window->height() > room.height())
        wrong << QStringLiteral("%1: opens at %2, beyond the room %3").arg(state, sizeText(window->size()), sizeText(room));
    // Where it opened, or after it grew: wholly on the screen.
    const QRect frame = window->frameGeometry();
    const QRect screen = window->screen()->availableGeometry();
    if (!screen.contains(frame))
        wrong << QStringLiteral("%1: lies at %2, %3 (frame), not wholly on the screen %4")
                     .arg(state, QStringLiteral("(%1, %2)").arg(frame.x()).arg(frame.y()), sizeText(frame.size()),
                          sizeText(screen.size()));
    return wrong;
}

QStringList WindowFieldsTest::check(QWidget *window, const QString &state)
{
    QStringList cut;
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || qobject_cast<QComboBox *>(e->parentWidget()))
            continue;
        const QString key = formOf(e) + QLatin1Char('.') + e->objectName();
        const auto it = texts.constFind(key);
        if (it == texts.constEnd()) {
            cut << QStringLiteral("%1: %2 is not accounted for").arg(state, key);
            continue;
        }
        QStringList shown = it->texts;
        shown << e->text();
        // The text that needs the most room.
        QString widest;
        int needed = 0;
        for (QString t : std::as_const(shown)) {
            if (it->names)
                t = QFileInfo(t).fileName();
            const int n = FieldWidth::widthFor(e, t);
            if (n > needed) {
                needed = n;
                widest = t;
            }
        }
        (it->names ? narrowestName : narrowestNumber).see(key, widest, e->width(), needed);
        if (!FieldWidth::showsWhole(e, widest)) {
            cut << QStringLiteral("%1: %2 is %3 px wide, \"%4\" needs %5").arg(state, key).arg(e->width()).arg(widest).arg(needed);
            cutFields.insert(key);
        }
    }
    return cut;
}

void WindowFieldsTest::fieldsShowTheirTextsWhole()
{
    auto body = std::make_unique<Body>();
    texts = writtenTexts();
    Analyzer *analyzer = body->analyzer;
    // Element rows, as a target list makes them.
    analyzer->setTargetElements(QStringLiteral("Cu Zn"));
    QCoreApplication::processEvents();

    QStringList cut;
    // The windows the program creates, each opened as its button opens it.
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const QString c = QString::fromLatin1(w->metaObject()->className());
        // Qt's own widgets and dialogs, and the never shown Stars settings.
        if (c.startsWith(QLatin1Char('Q')) || qobject_cast<QDialog *>(w) || c == QLatin1String("Stars"))
            continue;
        windows << w;
    }
    QVERIFY(windows.contains(body.get()));
    QVERIFY(windows.contains(analyzer));
    QVERIFY(windows.contains(&body->stats));
    for (QWidget *w : std::as_const(windows)) {
        w->show();
        QVERIFY(TestUtil::waitForExposed(w));
    }
    settle(windows);
    for (QWidget *w : std::as_const(windows)) {
        QString name = QString::fromLatin1(w->metaObject()->className());
        if (!w->windowTitle().isEmpty() && w->windowTitle() != name)
            name += QStringLiteral(" \"%1\"").arg(w->windowTitle());
        // The analyzer shrinks to its layout's minimum after each page it
        // shows; every other window of the main edition opens at least at
        // its size hint where the screen has room. The earlier edition's
        // windows keep their forms' sizes, grown only to their minimums.
        if (w != analyzer && !Edition::isEarlier()) {
            const QSize wanted = w->sizeHint().boundedTo(FieldWidth::screenRoom(w));
            if (w->width() < wanted.width() || w->height() < wanted.height())
                cut << QStringLiteral("%1 opens at %2, below its size hint %3")
                           .arg(name, sizeText(w->size()), sizeText(wanted));
        }
        cut << checkSize(w, name);
        cut << check(w, name);
    }

    // The main window on a laptop's screen shows every row without
    // scrolling, from the data panel to the status bar: each of these lies
    // on the screen and is not cut by anything that holds it (the picture
    // area gives way first).
    const QSize laptop(1366, 768);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (screen.width() >= laptop.width() && screen.height() >= laptop.height()) {
        for (const QWidget *w : {static_cast<QWidget *>(body->SelectI1Files), static_cast<QWidget *>(body->SeekBar),
                                 static_cast<QWidget *>(body->Value), static_cast<QWidget *>(body->SaveImage),
                                 static_cast<QWidget *>(body->SaveData), static_cast<QWidget *>(body->BatchCtrlB),
                                 static_cast<QWidget *>(body->SelAreaFull), static_cast<QWidget *>(body->statusBar())}) {
            QRect seen = w->rect();
            for (const QWidget *p = w; p->parentWidget(); p = p->parentWidget())
                seen = (seen.translated(p->pos()) & p->parentWidget()->rect());
            const QRect whole(w->mapTo(body.get(), QPoint(0, 0)), w->size());
            const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (!w->isVisible() || seen != whole || !screen.contains(onScreen)) {
                const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                               : w->objectName();
                cut << QStringLiteral("Body: %1 (%2) is %3 x %4, %5 in view, %6 on the screen")
                           .arg(name, w->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                           .arg(whole.width())
                           .arg(whole.height())
                           .arg(sizeText(seen.size()), screen.contains(onScreen) ? QStringLiteral("whole")
                                                                                 : QStringLiteral("not whole"));
            }
        }
    }

    // Where the screen has room for the form's height, the picture area
    // takes the height the form gives it, and the rows of controls keep
    // about theirs: the room a window has beyond its minimum goes to the
    // picture.
    if (FieldWidth::screenRoom(body.get()).height() >= 1031) {
        QVERIFY2(body->dispA->height() >= 600, qPrintable(QString::number(body->dispA->height())));
        for (const QWidget *row : {static_cast<QWidget *>(body->frame_2), static_cast<QWidget *>(body->frame_13),
                                   static_cast<QWidget *>(body->frame)})
            QVERIFY2(row->height() < row->sizeHint().height() + 10, qPrintable(row->objectName()));
    }

    // The analyzer with each of its pages alone, as its boxes show them,
    // from where it opens without any, in the middle of the screen (where
    // the toolkit or a window manager puts a small window): as a page grows
    // it, it stays wholly on the screen.
    const QList<QAbstractButton *> pages{analyzer->Sel2DADEdgeA, analyzer->Sel2DAMLCFA, analyzer->Sel2DAElemA,
                                         analyzer->Sel2DARAA, analyzer->Sel2DAFVA};
    for (QAbstractButton *b : pages)
        b->setChecked(false);
    settle({analyzer});
    {
        QRect middle(QPoint(0, 0), analyzer->frameGeometry().size());
        middle.moveCenter(analyzer->screen()->availableGeometry().center());
        analyzer->move(middle.topLeft());
    }
    for (QAbstractButton *page : pages) {
        for (QAbstractButton *b : pages)
            b->setChecked(b == page);
        settle({analyzer});
        const QString state = QStringLiteral("Analyzer/") + page->objectName();
        cut << checkSize(analyzer, state);
        cut << check(analyzer, state);
    }
    for (QAbstractButton *mode : {static_cast<QAbstractButton *>(analyzer->SelZZImgProc1_SumUp),
                                  static_cast<QAbstractButton *>(analyzer->SelZZImgProc2_ProcMaps)}) {
        mode->setChecked(true);
        settle({analyzer});
        cut << checkSize(analyzer, QStringLiteral("Analyzer/") + mode->objectName());
        cut << check(analyzer, QStringLiteral("Analyzer/") + mode->objectName());
        mode->setChecked(false);
    }

    // Figures without a screenshot: the narrowest field against its text.
    for (const Narrowest *n : {&narrowestNumber, &narrowestName})
        qInfo("%s, narrowest %s field: %s is %d px wide for \"%s\", which needs %d px", japanese ? "Japanese" : "English",
              n == &narrowestNumber ? "number" : "name", qPrintable(n->field), n->width, qPrintable(n->text), n->needed);
    qInfo("%d fields cut a text", int(cutFields.size()));
    for (const QString &line : std::as_const(cut))
        qInfo("%s", qPrintable(line));
    QVERIFY2(cut.isEmpty(), "a field is too narrow for its text, or a window opens below its size hint or beyond "
                            "its screen");
}

void WindowFieldsTest::pictureShowsTheWholeImage_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("square 512 x 512") << 512 << 512;
    QTest::newRow("demo 45 x 34") << 45 << 34;
    // Shapes no whole multiple of which fits the room.
    QTest::newRow("coprime 1021 x 509") << 1021 << 509;
    QTest::newRow("one column 1 x 1024") << 1 << 1024;
    QTest::newRow("one row 65535 x 1") << 65535 << 1;
}

namespace {

// The fitted view and a scan with no area cover the whole w x h image; the
// cross sections lie against the picture, each along the side it profiles,
// with its marker where the cross-hair is drawn. Lines for what does not
// hold.
QStringList viewCoversTheImage(Body &b, int w, int h, const QString &state)
{
    QStringList wrong;
    const QRectF view = b.dispA->viewWindow();
    qInfo("%s: picture area %d x %d in a panel of %d x %d, view window (%g, %g) %g x %g", qPrintable(state),
          b.dispA->width(), b.dispA->height(), b.frame_3->width(), b.frame_3->height(), view.x(), view.y(),
          view.width(), view.height());
    if (!(view.left() <= 0 && view.top() <= 0 && view.right() >= w && view.bottom() >= h))
        wrong << QStringLiteral("%1: the fitted view (%2, %3) %4 x %5 crops the image")
                     .arg(state)
                     .arg(view.x())
                     .arg(view.y())
                     .arg(view.width())
                     .arg(view.height());
    // A scan with no area selected takes the view window.
    AnalyzeCond scan;
    if (b.dispA->areaSet || !b.askAnalyzeCond(scan) || !(scan.x0 <= 0 && scan.y0 <= 0 && scan.x1 >= w && scan.y1 >= h))
        wrong << QStringLiteral("%1: a scan covers (%2, %3)-(%4, %5)")
                     .arg(state)
                     .arg(scan.x0)
                     .arg(scan.y0)
                     .arg(scan.x1)
                     .arg(scan.y1);

    // The pointer over the pixel two thirds across and one third down (or
    // one near it, where an image pixel is narrower than the screen's).
    const QPoint pixel(w * 2 / 3, h / 3);
    const QPointF at((pixel.x() + 0.5 - view.x()) * b.dispA->width() / view.width(),
                     (pixel.y() + 0.5 - view.y()) * b.dispA->height() / view.height());
    MouseEvents::send(b.dispA, QEvent::MouseMove, at);
    b.dispA->grab();
    const QRect picture(b.dispA->mapToGlobal(QPoint(0, 0)), b.dispA->size());
    const QRect below(b.HCross->mapToGlobal(QPoint(0, 0)), b.HCross->size());
    const QRect beside(b.VCross->mapToGlobal(QPoint(0, 0)), b.VCross->size());
    if (below.left() != picture.left() || below.right() != picture.right() || below.top() <= picture.bottom()
        || below.top() > picture.bottom() + 12)
        wrong << QStringLiteral("%1: the horizontal section spans x %2 .. %3 at y %4, the picture x %5 .. %6 to y %7")
                     .arg(state)
                     .arg(below.left())
                     .arg(below.right())
                     .arg(below.top())
                     .arg(picture.left())
                     .arg(picture.right())
                     .arg(picture.bottom());
    if (beside.top() != picture.top() || beside.bottom() != picture.bottom() || beside.left() <= picture.right()
        || beside.left() > picture.right() + 12)
        wrong << QStringLiteral("%1: the vertical section spans y %2 .. %3 at x %4, the picture y %5 .. %6 to x %7")
                     .arg(state)
                     .arg(beside.top())
                     .arg(beside.bottom())
                     .arg(beside.left())
                     .arg(picture.top())
                     .arg(picture.bottom())
                     .arg(picture.right());
    // Where the overlay draws the cross-hair, and where the sections drew
    // their markers.
    const ChCoord &cc = b.dispA->cc;
    const QPoint hair(picture.left() + ChCoord::truncToInt(cc.realToScreenX(b.curX)),
                      picture.top() + ChCoord::truncToInt(cc.realToScreenY(b.curY)));
    const auto markerAt = [](CrossSView *v, bool column) {
        const QImage g = v->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                if ((g.pixel(x, y) & 0xffffff) == 0xc0c000)
                    return column ? x : y;
        return -1;
    };
    const int markerX = below.left() + markerAt(b.HCross, true);
    const int markerY = beside.top() + markerAt(b.VCross, false);
    if (b.curX < 0 || b.curX >= w || b.curY < 0 || b.curY >= h || markerX != hair.x() || markerY != hair.y())
        wrong << QStringLiteral("%1: pixel (%2, %3) under the pointer: cross-hair at (%4, %5), markers at x %6 "
                                "and y %7")
                     .arg(state)
                     .arg(b.curX)
                     .arg(b.curY)
                     .arg(hair.x())
                     .arg(hair.y())
                     .arg(markerX)
                     .arg(markerY);
    return wrong;
}

} // namespace

void WindowFieldsTest::pictureShowsTheWholeImage()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // One window for every shape, as a user loads one stack after another
    // (each of another size than the last): a window of its own per shape
    // would make the run several times longer.
    if (!picturesWindow) {
        picturesWindow = std::make_unique<Body>();
        picturesWindow->show();
        QVERIFY(TestUtil::waitForExposed(picturesWindow.get()));
    } else {
        picturesWindow->showNormal();
    }
    Body &b = *picturesWindow;
    settle({&b});
    if (!picturesWindowOpened.isValid())
        picturesWindowOpened = b.size();
    QVERIFY(b.resetMax_->isChecked());

    // A stack of one image, loaded as a user loads it.
    std::vector<quint16> pixels(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = quint16(i % 60000);
    const QString file = tmp.filePath(QStringLiteral("i1.tif"));
    QVERIFY(TiffWriter().writeTiff16(file, w, h, pixels.data()));
    QVERIFY(BodyFixture::load(b, true, {file}, true) >= 0);
    settle({&b});
    QCOMPARE(b.dispA->data, b.i1Data.value(0));

    QStringList wrong = viewCoversTheImage(b, w, h, QString::fromLatin1(QTest::currentDataTag()));

    // A map of the whole image, saved as the display shows it: every pixel
    // of the map's picture is in the saved one.
    Analyzer &a = *b.analyzer;
    a.ShowZ->setChecked(true);
    Analyzed2DRes &map = a.zansaMap;
    AnalyzeCond c = ScanArea::scanCond(w, h, 0, 0, QRectF(0, 0, w, h));
    map.setCond(c);
    do
        map.setData(c.ix, c.iy, c.xw, c.yw, c.ix + 1000.0 * c.iy);
    while (c.step());
    map.genImg();
    b.ShowResAnalysis->setChecked(true);
    QCOMPARE(b.dispA->overlay, &map);
    const QString saved = tmp.filePath(QStringLiteral("map.png"));
    b.saveImage(saved);
    const QImage picture(saved);
    QVERIFY(!picture.isNull());
    const QImage whole = map.img()->convertToFormat(QImage::Format_RGB32);
    const QImage got = picture.convertToFormat(QImage::Format_RGB32);
    // The saved picture holds the pixels the view window shows, whole or in
    // part, and no more: at a window fitted to the image, the image's.
    const QRectF view = b.dispA->viewWindow();
    const int ox = int(std::floor(view.left()));
    const int oy = int(std::floor(view.top()));
    const QSize shown(int(std::ceil(view.right())) - ox, int(std::ceil(view.bottom())) - oy);
    qInfo("%s: the map picture is saved as %d x %d from (%d, %d)", QTest::currentDataTag(), got.width(), got.height(),
          ox, oy);
    QVERIFY2(ox <= 0 && oy <= 0 && got.size() == shown && shown.width() >= w - ox && shown.height() >= h - oy,
             qPrintable(QStringLiteral("%1 x %2 saved from (%3, %4), the view shows %5 x %6")
                            .arg(got.width())
                            .arg(got.height())
                            .arg(ox)
                            .arg(oy)
                            .arg(shown.width())
                            .arg(shown.height())));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (got.pixel(x - ox, y - oy) != whole.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("map pixel (%1, %2) is not in the saved picture").arg(x).arg(y)));

    // Loads, and clicks on the map, give the read-outs beside the picture
    // their texts: the count, the map's value, its fitted surface, the dark
    // image's name and value, the energy shifts, the area. The window keeps
    // the size it opened at, and the picture its place under the pointer:
    // a second click at the same place names the same pixel.
    std::vector<quint16> dark(size_t(w) * size_t(h), 65535);
    const QString darkFile = tmp.filePath(QStringLiteral("dark.tif"));
    QVERIFY(TiffWriter().writeTiff16(darkFile, w, h, dark.data()));
    b.selectedDark(darkFile);
    QVERIFY(b.darkData);
    // A surface value of the edition's longest form.
    const double surface = Edition::isEarlier() ? -5.26379e-05 : 8979.1234;
    std::fill(std::begin(map.surfaceFit.c), std::end(map.surfaceFit.c), 0.0);
    map.surfaceFit.c[5] = surface;
    settle({&b});
    const QSize windowBefore = b.size();
    const QRect pictureBefore(b.dispA->mapTo(&b, QPoint(0, 0)), b.dispA->size());
    const QPointF clickAt(b.dispA->width() / 3 + 0.5, b.dispA->height() * 2 / 3 + 0.5);
    QList<QPoint> clicked;
    for (int k = 0; k < 2; ++k) {
        MouseEvents::send(b.dispA, QEvent::MouseMove, clickAt);
        MouseEvents::send(b.dispA, QEvent::MouseButtonPress, clickAt, Qt::LeftButton);
        MouseEvents::send(b.dispA, QEvent::MouseButtonRelease, clickAt, Qt::LeftButton);
        b.dispA->grab();
        settle({&b});
        clicked << QPoint(b.curX, b.curY);
    }
    const QRect pictureAfter(b.dispA->mapTo(&b, QPoint(0, 0)), b.dispA->size());
    qInfo("%s: clicks on the map: window %s, then %s; picture at (%d, %d), then (%d, %d); Value2 \"%s\", dark \"%s\"",
          QTest::currentDataTag(), qPrintable(sizeText(windowBefore)), qPrintable(sizeText(b.size())),
          pictureBefore.x(), pictureBefore.y(), pictureAfter.x(), pictureAfter.y(), qPrintable(b.Value2->text()),
          qPrintable(b.DarkValue->text()));
    QCOMPARE(b.Value2->text(), ResultReadout::text(surface));
    if (windowBefore != picturesWindowOpened || b.size() != windowBefore || pictureAfter != pictureBefore
        || clicked.first() != clicked.last())
        wrong << QStringLiteral("%1: the window opened at %2 is %3 before two clicks on the map and %4 after them; "
                                "the picture moves from (%5, %6) to (%7, %8); they select (%9, %10) and then "
                                "(%11, %12)")
                     .arg(QString::fromLatin1(QTest::currentDataTag()), sizeText(picturesWindowOpened),
                          sizeText(windowBefore), sizeText(b.size()))
                     .arg(pictureBefore.x())
                     .arg(pictureBefore.y())
                     .arg(pictureAfter.x())
                     .arg(pictureAfter.y())
                     .arg(clicked.first().x())
                     .arg(clicked.first().y())
                     .arg(clicked.last().x())
                     .arg(clicked.last().y());
    b.clearDark();

    // The same with the window maximised, the stack on show again.
    b.ShowData->setChecked(true);
    b.showMaximized();
    settle({&b});
    wrong << viewCoversTheImage(b, w, h, QStringLiteral("%1, maximised").arg(QTest::currentDataTag()));
    for (const QString &line : std::as_const(wrong))
        qInfo("%s", qPrintable(line));
    QVERIFY2(wrong.isEmpty(), "the view, a scan or a cross section misses the image, or the window changes its size");
}

QTEST_MAIN(WindowFieldsTest)
#include "WindowFieldsTest.moc"
