/*
 * Turns a result value into its readout text for the edition given.
 */
#include "earlier/ResultReadout.h"

#include "frame/Utils.h"

QString ResultReadout::text(double value, Edition::Kind edition)
{
    const char format = edition == Edition::Earlier ? 'g' : 'f';
    return withThousandsSeparators(QStringLiteral("%1").arg(value, 0, format, 4));
}
