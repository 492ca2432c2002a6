// The text files read beside the images, each kind through its reader, at
// 10^5 and 10^6 lines, beside a plain read of the same bytes (QFile::readAll):
// the counters give the reader's time over the plain read's ("ratio"), the
// plain read's time ("plain_ms"), the file's size ("file_MB") and the peak
// heap one read takes above what the process held before it ("peak_MB",
// counted allocation by allocation). Every file has
// exactly the lines its argument names, header included. BM_oneHugeLine
// reads a spectrum file whose second line is 60 MB long, which every reader
// refuses.
//
// Run from any folder: the files go to a temporary folder of their own.

#include "analysis/Analyzed2DRes.h"
#include "automation/BatchCtrl.h"
#include "calibration/EShiftMapFile.h"
#include "input/EOFSetup.h"
#include "input/ErrPoints.h"
#include "spectra/XafsSpectrum.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <atomic>

#include <malloc.h>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

// The heap this process holds, and the most it held since the last reset:
// every allocation is counted through glibc's own allocator, so that what
// one read takes at its peak is known whatever the allocator kept from
// earlier runs.
namespace {
std::atomic<qint64> heapNow{0};
std::atomic<qint64> heapPeak{0};

void counted(void *p)
{
    if (!p)
        return;
    const qint64 now = heapNow += qint64(malloc_usable_size(p));
    qint64 peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void uncounted(void *p)
{
    if (p)
        heapNow -= qint64(malloc_usable_size(p));
}
} // namespace

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n)
{
    void *p = __libc_malloc(n);
    counted(p);
    return p;
}
void *calloc(size_t n, size_t size)
{
    void *p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void *realloc(void *old, size_t n)
{
    uncounted(old);
    void *p = __libc_realloc(old, n);
    counted(p ? p : (n == 0 ? nullptr : old));
    return p;
}
void free(void *p)
{
    uncounted(p);
    __libc_free(p);
}
}

namespace {

// MB a read takes at its peak above what the heap held before it.
double peakMb(const std::function<void()> &read)
{
    const qint64 before = heapNow.load();
    heapPeak.store(before);
    read();
    return double(heapPeak.load() - before) / (1 << 20);
}

using Writer = std::function<void(QByteArray &out, qint64 lines)>;

void write9809(QByteArray &out, qint64 n)
{
    out += "9809     KEK-PF   BL12C\nD= 3.13553 A\nOffset      0      0      0      0\n";
    // Angles falling, energies rising: 15 to 10 degrees.
    n -= 3;
    for (qint64 i = 0; i < n; ++i) {
        const double angle = 15.0 - 5.0 * double(i) / double(n);
        out += QByteArray::number(i) + "  " + QByteArray::number(angle, 'f', 7) + "  1.000  "
               + QByteArray::number(40000 + i % 1000) + "  " + QByteArray::number(20000 + i % 777) + "\n";
    }
}

void writeTwoColumns(QByteArray &out, qint64 n)
{
    out += "# energy mu\n";
    for (qint64 i = 0; i < n - 1; ++i)
        out += QByteArray::number(8000.0 + double(i) * 0.001, 'f', 4) + " "
               + QByteArray::number(std::sin(double(i) * 1e-3), 'g', 8) + "\n";
}

void writeErrPoints(QByteArray &out, qint64 n)
{
    out += "# Size 2048 2048\n";
    for (qint64 i = 0; i < n - 1; ++i)
        out += QByteArray::number(i % 2048) + " " + QByteArray::number((i / 2048) % 2048) + "\n";
}

// A map of about n values, one a line (side x side, side = sqrt(n)).
void writeEmp(QByteArray &out, qint64 n)
{
    const int side = int(std::floor(std::sqrt(double(n - 10))));
    out += "###Lumetra::LMTR\n";
    const auto line = [&out](const char *label, const QByteArray &value) {
        out += EShiftMapFile::label(label).toLatin1() + value + "\n";
    };
    line("Std Edge Energy [eV]", "8979");
    line("Spacing [nm]", "3.1355316");
    line("Width [pix]", QByteArray::number(side));
    line("Height [pix]", QByteArray::number(side));
    line("Area X0", "0");
    line("Area X1", QByteArray::number(side));
    line("Area Y0", "0");
    line("Area Y1", QByteArray::number(side));
    out += "##-----------------\n";
    for (qint64 i = 0; i < qint64(side) * side; ++i)
        out += QByteArray::number(std::sin(double(i) * 1e-3) * 1e-3, 'g', 6) + "\n";
}

void writeBatch(QByteArray &out, qint64 n)
{
    for (qint64 i = 0; i < n; ++i)
        out += ":echo " + QByteArray::number(i % 100) + "\n";
}

// The file of a kind and size, written once.
QString fileOf(const char *kind, const Writer &write, qint64 lines)
{
    static std::map<QByteArray, QString> made;
    const QByteArray key = QByteArray(kind) + QByteArray::number(lines);
    auto it = made.find(key);
    if (it != made.end())
        return it->second;
    QByteArray bytes;
    write(bytes, lines);
    const QString name = scratch().filePath(QString::fromLatin1(key) + QStringLiteral(".txt"));
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    made[key] = name;
    return name;
}

// The best of three plain reads of the file, in ms.
double plainMs(const QString &name)
{
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        QElapsedTimer t;
        t.start();
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        const QByteArray all = f.readAll();
        benchmark::DoNotOptimize(all.data());
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void run(benchmark::State &state, const QString &name, const std::function<void()> &read)
{
    const double plain = plainMs(name);
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        read();
        total += t.nsecsElapsed() / 1e6;
    }
    const double ms = total / double(state.iterations());
    state.counters["plain_ms"] = plain;
    state.counters["ratio"] = ms / plain;
    state.counters["file_MB"] = double(QFile(name).size()) / (1 << 20);
    state.counters["peak_MB"] = peakMb(read);
}

// The door alone: the file checked and its lines served, nothing parsed.
void BM_linesOnly(benchmark::State &state)
{
    const QString name = fileOf("9809-", write9809, state.range(0));
    run(state, name, [&] {
        TextFile f(name, AngleFile::kBounds);
        f.open();
        QByteArrayView line;
        qint64 n = 0;
        while (f.readLine(line))
            n += line.size();
        benchmark::DoNotOptimize(n);
    });
}

// A spectrum file of the kind read by one of XafsSpectrum's readers.
void readSpectrum(benchmark::State &state, const char *kind, const Writer &write,
                  bool (XafsSpectrum::*reader)(const QString &))
{
    const QString name = fileOf(kind, write, state.range(0));
    run(state, name, [&] {
        XafsSpectrum s;
        benchmark::DoNotOptimize((s.*reader)(name));
    });
}

// A reference or a standard.
void BM_spectrum9809(benchmark::State &state)
{
    readSpectrum(state, "9809-", write9809, &XafsSpectrum::readForAnalysis);
}

// A background.
void BM_spectrumTwoColumns(benchmark::State &state)
{
    readSpectrum(state, "columns-", writeTwoColumns, &XafsSpectrum::readWithPoints);
}

void BM_totalI0(benchmark::State &state)
{
    readSpectrum(state, "9809-", write9809, &XafsSpectrum::readByIndex);
}

void BM_energyReference(benchmark::State &state)
{
    const QString name = fileOf("9809-", write9809, state.range(0));
    EOFSetup setup;
    run(state, name, [&] {
        setup.setEngByRef(name);
        benchmark::DoNotOptimize(setup.referenceEnergies().size());
    });
}

void BM_errorPoints(benchmark::State &state)
{
    const QString name = fileOf("errps-", writeErrPoints, state.range(0));
    run(state, name, [&] {
        ErrPoints e;
        benchmark::DoNotOptimize(e.read(name, false));
    });
}

void BM_energyShiftMap(benchmark::State &state)
{
    const QString name = fileOf("emp-", writeEmp, state.range(0));
    run(state, name, [&] {
        Analyzed2DRes map;
        EMPHeader h;
        int w = -1, hh = -1;
        benchmark::DoNotOptimize(EShiftMapFile::load(name, map, h, 0, false, w, hh));
    });
}

// The batch window's editor lays out what it is given; its share is most
// of the time.
void BM_batchFile(benchmark::State &state)
{
    const QString name = fileOf("batch-", writeBatch, state.range(0));
    BatchCtrl batch;
    run(state, name, [&] { batch.setBatchFile(name); });
}

void BM_oneHugeLine(benchmark::State &state)
{
    const QString name = fileOf("hugeline-", [](QByteArray &out, qint64) {
        out += "9809 header\n";
        out += QByteArray(60 << 20, '1');
        out += "\nOffset\n";
    }, 1);
    run(state, name, [&] {
        XafsSpectrum s;
        benchmark::DoNotOptimize(s.readForAnalysis(name));
    });
}

} // namespace

#define TEXT_BENCH(fn) BENCHMARK(fn)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0)
BENCHMARK(BM_linesOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
TEXT_BENCH(BM_spectrum9809);
TEXT_BENCH(BM_spectrumTwoColumns);
TEXT_BENCH(BM_totalI0);
TEXT_BENCH(BM_energyReference);
TEXT_BENCH(BM_errorPoints);
TEXT_BENCH(BM_energyShiftMap);
TEXT_BENCH(BM_batchFile);
BENCHMARK(BM_oneHugeLine)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The readers' debug lines would time the terminal.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "lumetra.*.debug=false");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
