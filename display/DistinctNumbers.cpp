#include "display/DistinctNumbers.h"

QStringList distinctNumberTexts(const QList<double> &values, int leastDigits)
{
    QStringList texts;
    texts.reserve(values.size());
    const auto written = [&values, &texts](int digits) {
        texts.clear();
        for (double v : values)
            texts.append(QString::number(v, 'g', digits));
        for (qsizetype i = 1; i < values.size(); ++i) {
            const double a = values.at(i - 1);
            const double b = values.at(i);
            if ((a < b || b < a) && texts.at(i) == texts.at(i - 1))
                return false;
        }
        return true;
    };
    // 17 digits tell any two doubles apart, and some need all of them (0.1
    // and the next double: ColorBarTest::labelsOfANarrowRangeReadDifferently,
    // StatsMathTest::histogramLabelsBeyondDoublePrecision).
    int digits = leastDigits < 1 ? 1 : leastDigits > 17 ? 17 : leastDigits;
    while (!written(digits) && digits < 17)
        ++digits;
    return texts;
}
