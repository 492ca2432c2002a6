#pragma once

// What the value-level digests share: a hash over the exact bit patterns of
// the values a computation gives, and a reproducible stream of inputs. A
// digest held as a constant fails when any value changes in any bit, so it
// catches a formula regrouped in the one place both of its twins call,
// which no comparison of the twins can see.

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <cstddef>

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
