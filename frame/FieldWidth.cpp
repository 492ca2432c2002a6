#include "frame/FieldWidth.h"

#include "earlier/Edition.h"
#include "frame/ElementTable.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QToolBox>

#include <algorithm>
#include <cmath>

namespace {

// QLineEdit keeps this many pixels between its contents rectangle and the
// text on either side.
constexpr int kLineEditMargin = 2;
// Width of the probe rectangle through which the style's frame is measured.
constexpr int kProbeWidth = 1000;

// The style option a QLineEdit paints its panel with.
QStyleOptionFrame panelOption(const QLineEdit *e, int width)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = QRect(0, 0, width, std::max(1, e->height()));
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (e->isReadOnly())
        opt.state |= QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    return opt;
}

// The width the field's text line takes, as its line control lays it out.
int naturalTextWidth(const QLineEdit *e, const QString &text)
{
    QTextLayout layout(text, e->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? qRound(line.naturalTextWidth()) : 0;
}

} // namespace

namespace FieldWidth {

QString wholeNumber(int digits, bool negative)
{
    return (negative ? QStringLiteral("-") : QString()) + QString(std::max(1, digits), QLatin1Char('8'));
}

QStringList elementSymbols()
{
    QStringList symbols;
    for (int z = 1; z < ElementCount; ++z)
        symbols << elementTable[z].symbol;
    return symbols;
}

QStringList elementEdges()
{
    QStringList names;
    for (const QString &s : elementSymbols())
        for (const QString &edge : edgeNameTable)
            names << s + QLatin1Char('-') + edge;
    return names;
}

int widthFor(const QLineEdit *e, const QString &text)
{
    e->ensurePolished();
    // The field paints its text into the style's contents rectangle less its
    // text margins and a fixed margin, and shows it unscrolled when the
    // text's width and a pixel for the cursor fit there; right-aligned text
    // keeps one pixel more off the edge. Glyphs that overhang the ends of
    // the text need their overhang as well.
    const QStyleOptionFrame opt = panelOption(e, kProbeWidth);
    const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
    const int frame = kProbeWidth - contents.width() + 2 * kLineEditMargin;
    int overhang = 0;
    if (!text.isEmpty()) {
        const QFontMetrics fm(e->font());
        overhang = std::max(0, -fm.leftBearing(text.front())) + std::max(0, -fm.rightBearing(text.back()));
    }
    return naturalTextWidth(e, text) + 3 + overhang + frame;
}

bool showsWhole(const QLineEdit *e, const QString &text)
{
    return e->width() >= widthFor(e, text);
}

void fit(std::initializer_list<QLineEdit *> fields, const QStringList &texts)
{
    for (QLineEdit *e : fields) {
        if (!e)
            continue;
        int w = 0;
        for (const QString &t : texts)
            w = std::max(w, widthFor(e, t));
        if (e->minimumWidth() < w)
            e->setMinimumWidth(w);
        if (e->maximumWidth() < w)
            e->setMaximumWidth(w);
    }
}

void fit(std::initializer_list<QLineEdit *> fields, const QString &text)
{
    fit(fields, QStringList{text});
}

void fitLabels(std::initializer_list<QLabel *> labels, const QStringList &texts)
{
    for (QLabel *l : labels) {
        if (!l)
            continue;
        l->ensurePolished();
        // The label's own measure (text, margin, indent, frame) of each text.
        const QString kept = l->text();
        int w = 0;
        for (const QString &t : texts) {
            l->setText(t);
            w = std::max(w, l->sizeHint().width());
        }
        l->setText(kept);
        if (l->minimumWidth() < w)
            l->setMinimumWidth(w);
    }
}

int buttonWidthFor(const QPushButton *b)
{
    b->ensurePolished();
    // QPushButton's own measure of its contents, through the common style's
    // margins and frame, without the least width some styles (Fusion: 80)
    // give every button with a text.
    QStyleOptionButton opt;
    opt.initFrom(b);
    if (b->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    int w = QFontMetrics(b->font()).size(Qt::TextShowMnemonic, b->text()).width();
    if (!b->icon().isNull())
        w += b->iconSize().width() + 4;
    const QStyle *style = b->style();
    w += style->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
    if (opt.features & QStyleOptionButton::AutoDefaultButton)
        w += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &opt, b);
    return std::min(w, b->sizeHint().width());
}

void fitButtons(std::initializer_list<QPushButton *> buttons)
{
    for (QPushButton *b : buttons) {
        if (!b)
            continue;
        const int w = buttonWidthFor(b);
        if (b->minimumWidth() < w)
            b->setMinimumWidth(w);
        if (b->maximumWidth() < w)
            b->setMaximumWidth(w);
    }
}

void compactButtons(std::initializer_list<QPushButton *> buttons)
{
    for (QPushButton *b : buttons)
        if (b)
            b->setMinimumWidth(buttonWidthFor(b));
}

void fitToolBox(QToolBox *box)
{
    if (!box)
        return;
    box->ensurePolished();
    int w = 0;
    for (int i = 0; i < box->count(); ++i) {
        const QWidget *page = box->widget(i);
        w = std::max(w, page->minimumSizeHint().expandedTo(page->minimumSize()).width());
    }
    // The tab of each page (a button of the box's own).
    for (const QAbstractButton *tab : box->findChildren<QAbstractButton *>())
        if (qstrcmp(tab->metaObject()->className(), "QToolBoxButton") == 0)
            w = std::max(w, tab->sizeHint().width());
    w += 2 * box->frameWidth();
    if (box->minimumWidth() < w)
        box->setMinimumWidth(w);
}

QSize screenRoom(const QWidget *window)
{
    const QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return (screen->availableSize() - frameAllowance()).expandedTo(QSize(0, 0));
}

void openAtSizeHint(QWidget *window)
{
    if (!window || window->parentWidget())
        return;
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    QSize s = window->size().expandedTo(Edition::isEarlier() ? least : window->sizeHint());
    const QSize room = screenRoom(window);
    if (room.isValid())
        s = s.boundedTo(room);
    window->resize(s.expandedTo(least));
}

} // namespace FieldWidth
