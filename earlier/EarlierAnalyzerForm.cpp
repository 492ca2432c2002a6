#include "earlier/EarlierAnalyzerForm.h"

#include "ui_EarlierAnalyzer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>

namespace {

// The main form's name of an earlier widget.
QString mainNameOf(const QString &earlierName)
{
    if (earlierName == QLatin1String("Sel2DFVA"))
        return QStringLiteral("Sel2DAFVA");
    if (earlierName == QLatin1String("SelProcMaps"))
        return QStringLiteral("SelZZImgProc2_ProcMaps");
    if (earlierName == QLatin1String("RefBase"))
        return QStringLiteral("TwoDA_2_LCF_RefBase");
    return earlierName;
}

// Plain frames and lines only lay other widgets out; their names repeat
// between the forms with other contents (frame_18, line_2), so they are
// never taken from the main form. The two frames that the panel fills with
// panels of its own are.
bool isLayoutFrame(const QWidget *w)
{
    const QString name = w->objectName();
    if (name == QLatin1String("AElemBaseFrame") || name == QLatin1String("RefBase"))
        return false;
    return qstrcmp(w->metaObject()->className(), "QFrame") == 0;
}

// The earlier form's own texts go through the translation context of the
// analyzer panel, which the Japanese catalogue carries.
void retranslate(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (!label->text().isEmpty())
            label->setText(QCoreApplication::translate("Analyzer", label->text().toUtf8().constData()));
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (!button->text().isEmpty())
            button->setText(QCoreApplication::translate("Analyzer", button->text().toUtf8().constData()));
    }
}

void takeOver(QWidget *parent, QFrame *holder)
{
    const QList<QWidget *> children = parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *ew : children) {
        if (ew == holder)
            continue;
        if (isLayoutFrame(ew)) {
            takeOver(ew, holder);
            continue;
        }
        QWidget *mw = holder->findChild<QWidget *>(mainNameOf(ew->objectName()));
        bool take = mw && qstrcmp(mw->metaObject()->className(), ew->metaObject()->className()) == 0;
        if (take) {
            const auto *el = qobject_cast<QLabel *>(ew);
            const auto *ml = qobject_cast<QLabel *>(mw);
            if (el && ml && el->text() != ml->text())
                take = false;
        }
        if (!take || !parent->layout()) {
            retranslate(ew);
            continue;
        }
        delete parent->layout()->replaceWidget(ew, mw);
        mw->setObjectName(ew->objectName());
        delete ew;
    }
}

} // namespace

QAbstractButton *EarlierAnalyzerForm::install(QFrame *panel, Ui_Analyzer &mainForm)
{
    auto *holder = new QFrame(panel);
    holder->setObjectName(QStringLiteral("mainFormHolder"));
    holder->hide();
    delete panel->layout();
    const QList<QWidget *> mainTop = panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : mainTop)
        if (w != holder)
            w->setParent(holder);

    earlier::Ui_Analyzer form;
    form.setupUi(panel);
    panel->setWindowTitle(QCoreApplication::translate("Analyzer", "Analyzer"));
    takeOver(panel, holder);
    // Enabled and disabled by the panel as one box of the comparison target.
    mainForm.DEdgeCWSelectBox = form.DEdgeCWSelectBox;
    return form.SelSumUp;
}
