#include "frame/FieldWidth.h"

#include "earlier/Edition.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolBox>
#include <QtTest>

#include <memory>

namespace {

// A field as the forms make them: framed, read-only (no cursor is drawn),
// with the alignment and font given, `width` pixels wide.
std::unique_ptr<QLineEdit> field(const QString &text, Qt::Alignment align, const QFont &font, int width)
{
    auto e = std::make_unique<QLineEdit>();
    e->setFont(font);
    e->setAlignment(align | Qt::AlignVCenter);
    e->setReadOnly(true);
    e->setText(text);
    e->setFixedSize(width, e->sizeHint().height());
    return e;
}

// Whether a field `width` wide really shows all of `text`: within its width
// it paints what a field 80 pixels wider paints at the same place, and the
// wider one paints nothing of the text beyond that width. Columns are taken
// from the aligned side; only the rows of the text are compared.
bool rendersWhole(const QString &text, Qt::Alignment align, const QFont &font, int width)
{
    const auto narrow = field(text, align, font, width);
    const auto wide = field(text, align, font, width + 80);
    const QImage a = narrow->grab().toImage();
    const QImage b = wide->grab().toImage();
    const qreal dpr = a.devicePixelRatio();
    const int frame = int(4 * dpr); // frame and its shading on either side
    const int top = int(4 * dpr);
    const int bottom = a.height() - top;
    const int wa = a.width();
    const int wb = b.width();
    const bool right = align & Qt::AlignRight;
    const QRgb ground = b.pixel(right ? frame : wb - frame - 1, a.height() / 2);
    for (int y = top; y < bottom; ++y) {
        for (int x = frame; x < wa - frame; ++x) {
            const int xb = right ? x + (wb - wa) : x;
            if (a.pixel(x, y) != b.pixel(xb, y))
                return false;
        }
        // Beyond the narrow field, on the wide one.
        const int from = right ? frame : wa - frame;
        const int to = right ? wb - wa + frame : wb - frame;
        for (int x = from; x < to; ++x)
            if (b.pixel(x, y) != ground)
                return false;
    }
    return true;
}

} // namespace

class FieldWidthTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void widthShowsTheTextWhole_data();
    void widthShowsTheTextWhole();
    void fitRaisesMinimumAndMaximum();
    void windowOpensAtItsSizeHint();
    void windowOpensWithinItsScreen_data();
    void windowOpensWithinItsScreen();
    void earlierEditionFitsFieldsAndKeepsFormSizes();
    void buttonsShowTheirTexts();
    void toolBoxAsWideAsItsPages();
};

void FieldWidthTest::widthShowsTheTextWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("align");
    QTest::addColumn<QString>("family");

    QStringList families{QString()};
    // The Japanese windows measure with CJK fonts; test.sh installs one.
    for (const QString &f : QFontDatabase::families(QFontDatabase::Japanese))
        if (!QFontDatabase::isPrivateFamily(f))
            families << f;

    const QStringList texts{QStringLiteral("-0.000123457"), QStringLiteral("8984.36"), QStringLiteral("100"),
                            QStringLiteral("-5.26379"), FieldWidth::fileName(), QStringLiteral("W"),
                            QStringLiteral("較正ファイル")};
    for (const QString &family : families)
        for (const QString &t : texts)
            for (int align : {int(Qt::AlignRight), int(Qt::AlignLeft)})
                QTest::addRow("%s %s %s", qPrintable(family.isEmpty() ? QStringLiteral("default") : family),
                              qPrintable(t), align == Qt::AlignRight ? "right" : "left")
                    << t << align << family;
}

void FieldWidthTest::widthShowsTheTextWhole()
{
    QFETCH(QString, text);
    QFETCH(int, align);
    QFETCH(QString, family);
    QFont font = QApplication::font();
    if (!family.isEmpty())
        font.setFamily(family);
    const auto probe = field(text, Qt::Alignment(align), font, 100);
    const int w = FieldWidth::widthFor(probe.get(), text);
    QVERIFY(rendersWhole(text, Qt::Alignment(align), font, w));
    // A few pixels to spare at most (an overhanging glyph at an end is
    // counted whole).
    QVERIFY(!rendersWhole(text, Qt::Alignment(align), font, w - 5));

    const auto at = field(text, Qt::Alignment(align), font, w);
    QVERIFY(FieldWidth::showsWhole(at.get(), text));
    at->setFixedWidth(w - 1);
    QVERIFY(!FieldWidth::showsWhole(at.get(), text));
}

void FieldWidthTest::fitRaisesMinimumAndMaximum()
{
    QLineEdit a;
    QLineEdit b;
    a.setMaximumWidth(20);
    b.setMinimumWidth(2000);
    const QString t = QStringLiteral("-5.26379e-05");
    const int w = FieldWidth::widthFor(&a, t);
    QVERIFY(w > 20);
    FieldWidth::fit({&a, &b}, {QStringLiteral("1"), t, QStringLiteral("2")});
    QCOMPARE(a.minimumWidth(), w);
    QCOMPARE(a.maximumWidth(), w);
    QCOMPARE(b.minimumWidth(), 2000);
    QCOMPARE(b.maximumWidth(), QWIDGETSIZE_MAX);
}

void FieldWidthTest::windowOpensAtItsSizeHint()
{
    QWidget window;
    auto *inner = new QWidget(&window);
    inner->setMinimumSize(300, 200);
    window.resize(100, 400);
    // No layout: the hint is invalid, the size stays.
    FieldWidth::openAtSizeHint(&window);
    QCOMPARE(window.size(), QSize(100, 400));

    QWidget framed;
    auto *line = new QLineEdit(&framed);
    auto *layout = new QHBoxLayout(&framed);
    layout->addWidget(line);
    framed.resize(10, 500);
    FieldWidth::openAtSizeHint(&framed);
    QCOMPARE(framed.size(), QSize(framed.sizeHint().width(), 500));

    // A widget inside another is left to its layout.
    line->resize(3, 3);
    FieldWidth::openAtSizeHint(line);
    QCOMPARE(line->size(), QSize(3, 3));
}

void FieldWidthTest::windowOpensWithinItsScreen_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::newRow("main edition") << false;
    QTest::newRow("earlier edition") << true;
}

// A form larger than its screen, or a size hint larger than it, opens within
// the room the screen has for a window, in either edition.
void FieldWidthTest::windowOpensWithinItsScreen()
{
    QFETCH(bool, earlier);
    const QSize room = FieldWidth::screenRoom(nullptr);
    QVERIFY(room.isValid() && !room.isEmpty());
    QCOMPARE(room, QGuiApplication::primaryScreen()->availableSize() - FieldWidth::frameAllowance());
    Edition::set(earlier ? Edition::Earlier : Edition::Main);

    QWidget large;
    auto *layout = new QHBoxLayout(&large);
    layout->addWidget(new QLineEdit(&large));
    large.resize(room + QSize(400, 300));
    FieldWidth::openAtSizeHint(&large);
    QCOMPARE(large.size(), room);

    QWidget wide;
    auto *inner = new QFrame(&wide);
    inner->setMinimumSize(100, 50);
    auto *hint = new QHBoxLayout(&wide);
    hint->addWidget(inner);
    auto *big = new QLabel(QString(400, QLatin1Char('W')), &wide);
    big->setMinimumWidth(10);
    hint->addWidget(big);
    wide.resize(200, 100);
    FieldWidth::openAtSizeHint(&wide);
    Edition::set(Edition::Main);
    QVERIFY(wide.sizeHint().width() > room.width());
    // The main edition grows to the hint as far as the screen allows; the
    // earlier keeps its form's size, which its minimum does not exceed.
    QCOMPARE(wide.size(), earlier ? QSize(200, 100) : QSize(room.width(), 100));
}

// The earlier edition's fields are fitted as the main edition's are; its
// windows keep their forms' sizes where the fields fit and grow only as far
// as they need.
void FieldWidthTest::earlierEditionFitsFieldsAndKeepsFormSizes()
{
    Edition::set(Edition::Earlier);
    QWidget window;
    auto *line = new QLineEdit(&window);
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(line);
    line->setMaximumWidth(20);
    FieldWidth::fit({line}, FieldWidth::result());
    const int w = FieldWidth::widthFor(line, QStringLiteral("-0.000888888"));
    window.resize(w + 200, 100);
    FieldWidth::openAtSizeHint(&window);
    const QSize kept = window.size();

    QWidget narrow;
    auto *field = new QLineEdit(&narrow);
    auto *narrowLayout = new QHBoxLayout(&narrow);
    narrowLayout->addWidget(field);
    FieldWidth::fit({field}, FieldWidth::result());
    narrow.resize(10, 40);
    FieldWidth::openAtSizeHint(&narrow);
    Edition::set(Edition::Main);

    QCOMPARE(line->minimumWidth(), w);
    QCOMPARE(line->maximumWidth(), w);
    QCOMPARE(kept, QSize(w + 200, 100));
    QCOMPARE(narrow.width(), narrow.minimumSizeHint().width());
    QVERIFY(narrow.width() < narrow.sizeHint().width() || narrow.sizeHint().width() == narrow.minimumSizeHint().width());
    field->resize(field->minimumWidth(), field->height());
    QVERIFY(FieldWidth::showsWhole(field, QStringLiteral("-0.000888888")));
}

// A button a form lets a layout squeeze (the main window's "Cfg.", min w 10)
// keeps its text whole; a button that may shrink below its size hint stops
// at its text.
void FieldWidthTest::buttonsShowTheirTexts()
{
    QPushButton cfg(QStringLiteral("Cfg."));
    cfg.setMinimumWidth(10);
    cfg.setMaximumWidth(12);
    FieldWidth::fitButtons({&cfg, nullptr});
    const int text = cfg.fontMetrics().horizontalAdvance(QStringLiteral("Cfg."));
    QVERIFY(cfg.minimumWidth() > text);
    QCOMPARE(cfg.minimumWidth(), FieldWidth::buttonWidthFor(&cfg));
    QVERIFY(cfg.maximumWidth() >= cfg.minimumWidth());
    // Fusion gives every button with a text 80 pixels; this one needs less.
    QVERIFY(cfg.minimumWidth() < cfg.sizeHint().width());

    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *select = new QPushButton(QStringLiteral("I1 Data"), &row);
    layout->addWidget(select);
    FieldWidth::compactButtons({select});
    QCOMPARE(select->minimumWidth(), FieldWidth::buttonWidthFor(select));
    QCOMPARE(row.minimumSizeHint().width() - layout->contentsMargins().left() - layout->contentsMargins().right(),
             select->minimumWidth());
    // Its label shows whole at that width: the style's contents rectangle
    // holds the text.
    QStyleOptionButton opt;
    opt.initFrom(select);
    opt.rect = QRect(0, 0, select->minimumWidth(), select->sizeHint().height());
    const QRect contents = select->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, select);
    QVERIFY(contents.width() >= select->fontMetrics().horizontalAdvance(select->text()));
}

void FieldWidthTest::toolBoxAsWideAsItsPages()
{
    QToolBox box;
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    auto *wide = new QFrame(page);
    wide->setMinimumWidth(300);
    layout->addWidget(wide);
    box.addItem(page, QStringLiteral("Save Img/Data"));
    box.addItem(new QWidget, QStringLiteral("A title longer than any page of this box"));
    FieldWidth::fitToolBox(&box);
    QVERIFY(box.minimumWidth() >= page->minimumSizeHint().width());
    QVERIFY(box.minimumWidth() > box.fontMetrics().horizontalAdvance(QStringLiteral("A title longer than any page of this box")));
}

QTEST_MAIN(FieldWidthTest)
#include "FieldWidthTest.moc"
