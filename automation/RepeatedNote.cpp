/*
 * Gathers the repeats of one note into a single debug line: add opens or extends a burst, and
 * flush writes it, called by the quiet timer, by add at the burst limit, or by the destructor.
 */
#include "automation/RepeatedNote.h"

#include "frame/Logging.h"
#include "frame/Utils.h"

#include <QDebug>

RepeatedNote::RepeatedNote(const QString &t)
    : text(t)
{
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, [this] { flush(); });
}

RepeatedNote::~RepeatedNote()
{
    flush();
}

void RepeatedNote::add(const QString &detail)
{
    if (count == 0)
        sinceFirst.start();
    ++count;
    lastDetail = detail;
    // A burst that keeps repeating is written once burstMs have passed since its first repeat;
    // otherwise each repeat restarts the quiet wait.
    if (sinceFirst.elapsed() >= burstMs)
        flush();
    else
        quiet.start(quietMs);
}

void RepeatedNote::flush()
{
    quiet.stop();
    if (count == 0)
        return;
    QString line = text;
    const QString detail = lineExcerpt(lastDetail);
    // Three repeats with the detail "x" give "<text> (3 times, the last x)"; a single one adds
    // just the detail.
    if (count == 1) {
        if (!detail.isEmpty())
            line += QLatin1Char(' ') + detail;
    } else if (detail.isEmpty()) {
        line += QStringLiteral(" (%1 times)").arg(count);
    } else {
        line += QStringLiteral(" (%1 times, the last %2)").arg(QString::number(count), detail);
    }
    qCDebug(lcAutomation).noquote() << line;
    count = 0;
    lastDetail.clear();
}
