#pragma once

#include "earlier/Edition.h"

#include <QString>

// The text of a result-map value under the cursor (the line edit Value and
// the label Value2 of the main window): the program writes four decimals
// ('f', 4), the earlier edition four significant digits ('g', 4); both then
// get thousands separators. 8984.36029 reads "8,984.3603" and "8,984".
class ResultReadout
{
public:
    static QString text(double value, Edition::Kind edition = Edition::current());
};
