#pragma once

// Conversions of command parameters, the same for every command of the
// command table whatever its source (batch file, batch window, start-up batch,
// TCP link). A missing parameter is the empty text; no conversion ever fails:
// a text that does not read as the wanted kind gives 0 or false.

#include <QString>

// Whole decimal number in the 32-bit range; 0 for anything else ("1.5",
// "abc", "", "4294967296").
int cmdInt(const QString &param);

// Double in the C locale ('.' as decimal point, exponent allowed). 0 for an
// unparsable text and for one that reads as infinite or NaN ("inf", "nan",
// "1e999"), so that a command never carries a non-finite number into a field,
// a loop bound or a division.
double cmdReal(const QString &param);

// True only when cmdInt gives exactly 1 ("2", "true", "yes", "0", "" are false).
bool cmdFlag(const QString &param);

// An integer parameter as written back into a text field: the decimal digits
// of cmdInt ("12.7" -> "0").
QString cmdIntText(const QString &param);

// A real as a panel setter writes it into its field: 'g' with 6 significant
// digits, C locale.
QString cmdRealText(double value);
