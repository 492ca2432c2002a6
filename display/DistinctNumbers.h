#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The values written 'g' with the fewest significant digits, at least
// leastDigits and at most 17 (which tell any two doubles apart), that make
// each text read differently from the next wherever their values differ:
// the labels of a histogram's axis or of the colour bar over a narrow range
// (a near-constant map). NaN differs from nothing.
QStringList distinctNumberTexts(const QList<double> &values, int leastDigits);
