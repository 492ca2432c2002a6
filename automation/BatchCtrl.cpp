#include "automation/BatchCtrl.h"

#include "automation/BatchDispatcher.h"
#include "frame/Globals.h"
#include "frame/_FileDialog.h"

#include <QDebug>
#include <QFile>
#include <QTextCursor>
#include <QTextStream>

namespace {

std::unique_ptr<_FileDialog> batchFileDialog(QFileDialog::AcceptMode mode)
{
    auto dialog = std::make_unique<_FileDialog>();
    dialog->setDirectory(BatchRoot);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QStringLiteral("Batch File (*.bat)"), QStringLiteral("Any Files (* *.*)")});
    dialog->setAcceptMode(mode);
    return dialog;
}

} // namespace

BatchCtrl::BatchCtrl(QWidget *parent)
    : QMainWindow(parent)
{
    setupUi(this);
    qRegisterMetaType<CmdLine>("CmdLine");

    connect(Clear, &QPushButton::clicked, this, &BatchCtrl::clear);
    connect(ClearLog, &QPushButton::clicked, this, &BatchCtrl::clearLog);

    saveDialog = batchFileDialog(QFileDialog::AcceptSave);
    loadDialog = batchFileDialog(QFileDialog::AcceptOpen);
    connect(Save, &QPushButton::clicked, saveDialog.get(), &QWidget::show);
    connect(saveDialog.get(), &QFileDialog::fileSelected, this, &BatchCtrl::save);
    connect(Load, &QPushButton::clicked, loadDialog.get(), &QWidget::show);
    connect(loadDialog.get(), &QFileDialog::fileSelected, this, &BatchCtrl::load);
    connect(Exec, &QPushButton::clicked, this, &BatchCtrl::execCmdsSlot);
}

BatchCtrl::~BatchCtrl() = default;

void BatchCtrl::setDispatcher(BatchDispatcher *d)
{
    dispatcher = d;
    connect(Stop, &QPushButton::clicked, d, &BatchDispatcher::batchStopSlot, Qt::QueuedConnection);
    connect(this, &BatchCtrl::doDispatchCmds, d, &BatchDispatcher::doDispatchCmds, Qt::QueuedConnection);
    connect(d, &BatchDispatcher::Log, this, &BatchCtrl::Log, Qt::QueuedConnection);
}

void BatchCtrl::dispatchCmds(QStringList lines)
{
    emit doDispatchCmds(lines);
}

void BatchCtrl::execCmdsSlot()
{
    lastLines = BatchCmds->toPlainText().split(QLatin1Char('\n'));
    lastLines.append(QStringLiteral(":end"));
    emit doDispatchCmds(lastLines);
}

void BatchCtrl::execBatchSlot()
{
    execCmdsSlot();
}

void BatchCtrl::Log(QString LogMsg)
{
    QTextCursor cursor(BatchLogs->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(LogMsg);
    BatchLogs->moveCursor(QTextCursor::End);
}

void BatchCtrl::clear()
{
    BatchCmds->clear();
}

void BatchCtrl::clearLog()
{
    BatchLogs->clear();
}

void BatchCtrl::save(QString fname)
{
    QFile file(fname);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << BatchCmds->toPlainText();
}

void BatchCtrl::load(QString fname)
{
    setBatchFile(fname);
}

void BatchCtrl::setBatchFile(QString fname)
{
    QFile file(fname);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    QString text;
    QString line;
    while (in.readLineInto(&line)) {
        text += line;
        text += QLatin1Char('\n');
    }
    BatchCmds->setPlainText(text);
}

void BatchCtrl::showCmdErr(CmdLine cmd)
{
    qDebug() << "cmd" << cmd.cleanLine;
    Log(QStringLiteral("Err: %1\n").arg(cmd.cleanLine));
}
