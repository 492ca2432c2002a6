/*
 * Checks that VPushButton and VLabel behave like an upright QPushButton or QLabel turned on its
 * side. Their size hints must equal the upright widget's hints transposed, including after text is
 * set through a QAbstractButton pointer or the font changes. Drawing is checked by grabbing the
 * widget at a fixed size and diffing it against an empty widget of the same class, so the
 * differing pixels are the text alone.
 */
#include "mainwindow/VLabel.h"
#include "mainwindow/VPushButton.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Bounding box of the pixels that differ from a reference grab.
QRect changedPixels(const QImage &a, const QImage &b)
{
    // A default QRect is empty, so it stays empty when no pixel differs; both images must be the
    // same size, which grabAt gives them.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage grabAt(QWidget &w, QSize size)
{
    w.resize(size);
    // Converting to RGB32 makes pixel() and QImage equality compare like with like, whatever
    // format the grab comes back in.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class VerticalTextWidgetsTest : public QObject
{
    Q_OBJECT
private slots:
    void buttonSizeHintsAreTransposed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Set All") << "Set All";
        QTest::newRow("B") << "B";
        // Even with no text, the hints must be the upright button's transposed.
        QTest::newRow("empty") << "";
    }

    void buttonSizeHintsAreTransposed()
    {
        QFETCH(QString, text);
        VPushButton v;
        v.setText(text);
        QPushButton upright(text);
        QCOMPARE(v.text(), text);
        // Example: an upright hint of 80 x 30 must become 30 x 80.
        QCOMPARE(v.sizeHint(), upright.sizeHint().transposed());
        QCOMPARE(v.minimumSizeHint(), upright.minimumSizeHint().transposed());
    }

    void buttonTextThroughBasePointer()
    {
        VPushButton v;
        QAbstractButton *base = &v;
        // Calling through the base pointer checks that the hint follows text set without going
        // through VPushButton's own type.
        base->setText(QStringLiteral("Set All"));
        QCOMPARE(v.text(), QStringLiteral("Set All"));
        QCOMPARE(v.sizeHint(), QPushButton(QStringLiteral("Set All")).sizeHint().transposed());
        base->setText(QStringLiteral("A much longer text"));
        QCOMPARE(v.sizeHint(),
                 QPushButton(QStringLiteral("A much longer text")).sizeHint().transposed());
    }

    void buttonFollowsItsFont()
    {
        VPushButton v;
        v.setText(QStringLiteral("Set All"));
        QFont f = v.font();
        f.setPointSize(f.pointSize() * 3);
        v.setFont(f);
        QPushButton upright(QStringLiteral("Set All"));
        upright.setFont(f);
        QCOMPARE(v.sizeHint(), upright.sizeHint().transposed());
    }

    void emptyButtonDrawsOnlyTheFace()
    {
        VPushButton v;
        QPushButton plain;
        const QSize size(30, 120);
        // With no text, the vertical button must draw exactly the face a plain button draws.
        QCOMPARE(grabAt(v, size), grabAt(plain, size));
    }

    void buttonTextIsTurned()
    {
        VPushButton empty;
        VPushButton v;
        v.setText(QStringLiteral("Set All"));
        const QSize size(30, 160);
        const QRect box = changedPixels(grabAt(empty, size), grabAt(v, size));
        QVERIFY(!box.isEmpty());
        // A box taller than wide means the glyphs were laid along the height.
        QVERIFY2(box.height() > box.width(), "text should run top to bottom");
        // Centred: equal margins to within a few pixels.
        QVERIFY(qAbs(box.top() - (size.height() - 1 - box.bottom())) <= 4);
        QVERIFY(qAbs(box.left() - (size.width() - 1 - box.right())) <= 4);
    }

    void buttonClicks()
    {
        VPushButton v;
        v.setText(QStringLiteral("Set All"));
        v.resize(v.sizeHint());
        QSignalSpy clicked(&v, &QAbstractButton::clicked);
        QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(v.width() / 2, v.height() / 2));
        QCOMPARE(clicked.count(), 1);
    }

    void labelSizeHintsAndText()
    {
        VLabel v(QStringLiteral("Value range"));
        QLabel upright(QStringLiteral("Value range"));
        QCOMPARE(v.sizeHint(), upright.sizeHint().transposed());
        QCOMPARE(v.minimumSizeHint(), upright.minimumSizeHint().transposed());

        VLabel empty;
        const QSize size(24, 140);
        const QRect box = changedPixels(grabAt(empty, size), grabAt(v, size));
        QVERIFY(!box.isEmpty());
        QVERIFY(box.height() > box.width());
    }
};

QTEST_MAIN(VerticalTextWidgetsTest)
#include "VerticalTextWidgetsTest.moc"
