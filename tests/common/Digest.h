#pragma once

// What the value-level digests share: a hash over the exact bit patterns of
// the values a computation gives, and a reproducible stream of inputs. A
// digest held as a constant fails when any value changes in any bit, so it
// catches a formula regrouped in the one place both of its twins call,
// which no comparison of the twins can see.

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace Digests {

// FNV-1a, 64 bits: h over n more bytes.
inline void fnv1a(quint64 &h, const void *p, size_t n)
{
    const auto *c = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; i++) {
        h ^= c[i];
        h *= 1099511628211ULL;
    }
}

constexpr quint64 fnvStart = 1469598103934665603ULL;

// An FNV-1a hash over the bits of the values added, in order.
class Hash
{
public:
    void bytes(const void *p, size_t n) { fnv1a(h, p, n); }
    void num(double v) { bytes(&v, sizeof v); }
    void num(qint64 v) { bytes(&v, sizeof v); }
    void nums(const QList<double> &v)
    {
        num(qint64(v.size()));
        for (double x : v)
            num(x);
    }
    void points(const QList<QPointF> &p)
    {
        num(qint64(p.size()));
        for (const QPointF &q : p) {
            num(q.x());
            num(q.y());
        }
    }

    quint64 h = fnvStart;
};

// A digest that can say what moved. Its hash h is Hash's over the same
// values in the same order, so that a constant held against a Hash stands;
// beside it the values are kept by input (a case, a system, an image, as
// the test names them) and, within an input, by field (what a value is:
// "z", "fractions", "l"), each field with a hash of its own. A table of
// those hashes (a data file, written for the build whose digest the test
// holds, with the first values of the first inputs) lets a failed digest
// name the fields that moved, in how many inputs and first where, and the
// first value that moved there, as it was and as it is, where the table
// keeps it. Set DIGEST_TABLE_OUT=<file> to write the table of the present
// build into that file (the sets of a test replace their own lines).
class Ledger
{
public:
    // How many of each field's first values the table keeps, for the first
    // keptInputs inputs: 6 unless the ledger is made with another count
    // (everyInput, so that the old value is there wherever a value moved
    // first, for a table small enough to keep whole).
    static constexpr int keptValues = 16;
    static constexpr int everyInput = std::numeric_limits<int>::max();
    explicit Ledger(int kept = 6) : keptInputs(kept) {}

    // What follows belongs to a new input, named for the messages.
    void input(const QString &label)
    {
        inputs.push_back(Input{label, {}});
        current = nullptr;
    }
    // What follows, until the next field, belongs to this field of the
    // input (taken up again where the input named it before).
    void field(const QString &name)
    {
        if (inputs.empty())
            input(QStringLiteral("input 0"));
        for (Field &f : inputs.back().fields)
            if (f.name == name) {
                current = &f;
                return;
            }
        inputs.back().fields.push_back(Field{name, fnvStart, {}, 1});
        current = &inputs.back().fields.back();
    }

    void num(double v)
    {
        hash.num(v);
        keep(&v, sizeof v, false);
    }
    void num(qint64 v)
    {
        hash.num(v);
        keep(&v, sizeof v, true);
    }
    // A list: its length, then its values (kept as the field's values, the
    // length in the field's hash only).
    void nums(const QList<double> &v)
    {
        length(v.size(), 1);
        for (double x : v)
            num(x);
    }
    void points(const QList<QPointF> &p)
    {
        length(p.size(), 2);
        for (const QPointF &q : p) {
            num(q.x());
            num(q.y());
        }
    }

    quint64 h() const { return hash.h; }

    // The table's lines of the set: "<set> digest <h>"; per input
    // "<set> <input> fields <field>=<hash>/<count> ...", the hashes in 32
    // bits; and for the first inputs, per field, "<set> <input> values
    // <field> <bits> ...".
    QStringList table(const QString &set) const
    {
        QStringList lines{QStringLiteral("%1 digest %2").arg(set).arg(hash.h)};
        for (size_t i = 0; i < inputs.size(); i++) {
            QString line = QStringLiteral("%1 %2 fields").arg(set).arg(i);
            for (const Field &f : inputs[i].fields)
                line += QStringLiteral(" %1=%2").arg(f.name, summary(f));
            lines << line;
            if (i >= size_t(keptInputs))
                continue;
            for (const Field &f : inputs[i].fields) {
                QString kept = QStringLiteral("%1 %2 values %3").arg(set).arg(i).arg(f.name);
                for (size_t k = 0; k < f.values.size() && k < size_t(keptValues); k++)
                    kept += QStringLiteral(" %1").arg(f.values[k].bits, 16, 16, QLatin1Char('0'));
                lines << kept;
            }
        }
        return lines;
    }

    // What moved against the set's lines in the table file; `held` is the
    // digest the test holds.
    QString whatMoved(const QString &file, const QString &set, quint64 held) const
    {
        QHash<QString, QString> wasField;    // "<input> <field>" -> "<hash>/<count>"
        QHash<QString, QStringList> wasKept;  // "<input> <field>" -> bits
        QString tableDigest;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!f.atEnd()) {
                const QString line = QString::fromLatin1(f.readLine()).trimmed();
                QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (line.startsWith(QLatin1Char('#')) || w.size() < 3 || w[0] != set)
                    continue;
                if (w[1] == QLatin1String("digest")) {
                    tableDigest = w[2];
                } else if (w[2] == QLatin1String("fields")) {
                    for (qsizetype k = 3; k < w.size(); k++) {
                        const qsizetype eq = w[k].lastIndexOf(QLatin1Char('='));
                        wasField.insert(w[1] + QLatin1Char(' ') + w[k].left(eq), w[k].mid(eq + 1));
                    }
                } else if (w[2] == QLatin1String("values") && w.size() >= 4) {
                    wasKept.insert(w[1] + QLatin1Char(' ') + w[3], w.mid(4));
                }
            }
        }
        if (wasField.isEmpty())
            return QStringLiteral("no table of %1 in %2").arg(set, file);
        QStringList out;
        if (tableDigest != QString::number(held))
            out << QStringLiteral("the table of %1 was written for digest %2, not %3: renew it with DIGEST_TABLE_OUT")
                       .arg(set, tableDigest)
                       .arg(held);
        // Per field name, in the order of first use: the inputs in which it
        // moved, and the first of them.
        QStringList names;
        QHash<QString, int> moved;
        QHash<QString, size_t> firstMoved;
        size_t firstInput = inputs.size();
        QString firstField;
        for (size_t i = 0; i < inputs.size(); i++)
            for (const Field &fd : inputs[i].fields) {
                if (!names.contains(fd.name))
                    names << fd.name;
                if (wasField.value(QStringLiteral("%1 %2").arg(i).arg(fd.name)) == summary(fd))
                    continue;
                if (!moved.contains(fd.name))
                    firstMoved.insert(fd.name, i);
                moved[fd.name]++;
                if (i < firstInput) {
                    firstInput = i;
                    firstField = fd.name;
                }
            }
        QStringList kept;
        for (const QString &n : std::as_const(names)) {
            if (!moved.contains(n)) {
                kept << n;
                continue;
            }
            out << QStringLiteral("%1 moved in %2 of %3 inputs, first in %4")
                       .arg(n)
                       .arg(moved.value(n))
                       .arg(inputs.size())
                       .arg(inputs[firstMoved.value(n)].label);
        }
        if (!kept.isEmpty())
            out << QStringLiteral("kept: %1").arg(kept.join(QStringLiteral(", ")));
        if (firstInput < inputs.size())
            out << firstValueMoved(firstInput, firstField,
                                   wasKept.value(QStringLiteral("%1 %2").arg(firstInput).arg(firstField)),
                                   wasField.value(QStringLiteral("%1 %2").arg(firstInput).arg(firstField)));
        else
            out << QStringLiteral("every field of every input as in the table: the values are hashed in another order");
        return out.join(QStringLiteral("; "));
    }

    // Writes the set's lines into the file DIGEST_TABLE_OUT names, if any,
    // in place of the lines it held for the set.
    void writeTable(const QString &set) const
    {
        const QString path = qEnvironmentVariable("DIGEST_TABLE_OUT");
        if (path.isEmpty())
            return;
        QStringList lines;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!f.atEnd()) {
                const QString line = QString::fromLatin1(f.readLine()).trimmed();
                if (!line.startsWith(set + QLatin1Char(' ')))
                    lines << line;
            }
            f.close();
        }
        lines << table(set);
        if (f.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
            f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
    }

private:
    struct Value
    {
        quint64 bits;
        bool integer;
    };
    struct Field
    {
        QString name;
        quint64 h;
        std::vector<Value> values;
        int stride;  // 2 for points: x, y
    };
    struct Input
    {
        QString label;
        std::vector<Field> fields;
    };

    void keep(const void *p, size_t n, bool integer)
    {
        if (!current)
            field(QStringLiteral("values"));
        fnv1a(current->h, p, n);
        quint64 bits = 0;
        std::memcpy(&bits, p, sizeof bits);
        current->values.push_back(Value{bits, integer});
    }
    void length(qsizetype n, int stride)
    {
        hash.num(qint64(n));
        if (!current)
            field(QStringLiteral("values"));
        const qint64 v = n;
        fnv1a(current->h, &v, sizeof v);
        current->stride = stride;
    }

    static QString shown(quint64 bits, bool integer)
    {
        if (integer)
            return QString::number(qint64(bits));
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return QStringLiteral("%1 (bits %2)").arg(QString::number(d, 'g', 17)).arg(bits, 16, 16, QLatin1Char('0'));
    }
    QString place(const Field &f, size_t k) const
    {
        if (f.stride == 2)
            return QStringLiteral("%1 point %2 %3").arg(f.name).arg(k / 2).arg(k % 2 ? QStringLiteral("y") : QStringLiteral("x"));
        return QStringLiteral("%1[%2]").arg(f.name).arg(k);
    }
    // A field's hash in 32 bits and its count of values.
    static QString summary(const Field &f)
    {
        return QStringLiteral("%1/%2").arg(quint32(f.h ^ (f.h >> 32)), 8, 16, QLatin1Char('0')).arg(f.values.size());
    }
    // The first value of the field that moved in input i, against the
    // values the table keeps (`was`) and its summary.
    QString firstValueMoved(size_t i, const QString &name, const QStringList &was, const QString &wasSummary) const
    {
        const Field *f = nullptr;
        for (const Field &fd : inputs[i].fields)
            if (fd.name == name)
                f = &fd;
        const QString where = inputs[i].label + QStringLiteral(", ");
        if (wasSummary.isEmpty())
            return where + QStringLiteral("%1: not in the table").arg(name);
        const QString count = wasSummary.mid(wasSummary.indexOf(QLatin1Char('/')) + 1);
        QString s;
        if (count != QString::number(f->values.size()))
            s = where + QStringLiteral("%1: %2 values, were %3; ").arg(name).arg(f->values.size()).arg(count);
        for (size_t k = 0; k < size_t(was.size()) && k < f->values.size(); k++) {
            const quint64 old = was[qsizetype(k)].toULongLong(nullptr, 16);
            if (old != f->values[k].bits)
                return s + where + QStringLiteral("%1 was %2, is %3")
                                       .arg(place(*f, k), shown(old, f->values[k].integer),
                                            shown(f->values[k].bits, f->values[k].integer));
        }
        if (was.isEmpty())
            return s + where + QStringLiteral("%1 (the table keeps no value of this input): now %2")
                                   .arg(name)
                                   .arg(f->values.empty() ? QStringLiteral("no value")
                                                          : place(*f, 0) + QStringLiteral(" = ")
                                                                + shown(f->values[0].bits, f->values[0].integer));
        return s + where + QStringLiteral("%1: its first %2 values kept, a later one moved").arg(name).arg(was.size());
    }

    int keptInputs;
    Hash hash;
    std::vector<Input> inputs;
    Field *current = nullptr;
};

// A smooth step of t from 0 (t <= 0) to 1 (t >= 1), t^2 (3 - 2t) between:
// the edges of the digests' spectra, made with +, -, * only.
inline double smoothStep01(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return t * t * (3 - 2 * t);
}

// A reproducible stream of numbers (no library generator, whose
// distributions may differ between libraries).
class Lcg
{
public:
    explicit Lcg(quint64 seed) : s(seed) {}
    quint64 next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return s >> 11;
    }
    // In [0, 1).
    double uniform() { return double(next()) / 9007199254740992.0; }
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 s;
};

} // namespace Digests
