#include "frame/FieldWidth.h"

#include "earlier/Edition.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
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
    void earlierEditionKeepsItsForms();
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

void FieldWidthTest::earlierEditionKeepsItsForms()
{
    QWidget window;
    auto *line = new QLineEdit(&window);
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(line);
    line->setMaximumWidth(20);
    window.resize(10, 10);
    Edition::set(Edition::Earlier);
    FieldWidth::fit({line}, FieldWidth::result());
    FieldWidth::openAtSizeHint(&window);
    Edition::set(Edition::Main);
    QCOMPARE(line->minimumWidth(), 0);
    QCOMPARE(line->maximumWidth(), 20);
    QCOMPARE(window.size(), QSize(10, 10));
}

QTEST_MAIN(FieldWidthTest)
#include "FieldWidthTest.moc"
