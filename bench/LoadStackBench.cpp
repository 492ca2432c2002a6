// Loading a stack end to end: an I1 and an I0 stack of 100 images each,
// 2048 x 2048 unsigned 16-bit TIFF files of one strip, generated into a
// temporary folder and read with the page cache warm.
//  - BM_PlainLibtiffRead: one thread reading every file with libtiff
//    (TIFFReadEncodedStrip, strip by strip) into buffers allocated and
//    touched before the clock starts;
//  - BM_FreshMemory: the machine's own cost of the memory a load fills:
//    blocks of the size of every image's pixels and display picture taken
//    with allocLargeBuffer and written once, by as many threads as the two
//    loaders read with;
//  - BM_LoadersEndToEnd: two loaders, each in a thread of its own as the
//    main window runs them, asked for the I1 and the I0 files at once; the
//    clock runs from the requests to the second finishLoadFiles, and every
//    image (pixels, value range, display picture) is held as the stacks hold
//    them until then.
// The last two run with rest:0, one iteration right after the other (the
// memory the last one freed is at hand again, as when a stack is loaded
// anew), and with rest:1, a pause of 5 s off the clock before each
// iteration, in which freed memory goes back to the system (a virtual
// machine that reports free pages hands it to its host, and writing it
// again costs what a session's first load costs).
//
// Counters: bytes_per_second is pixel bytes read per second, "GB/s" the
// same in 10^9 bytes; "vs_plain" is the loaders' time over the plain read's
// and "vs_memory" over BM_FreshMemory's with the same rest (both run in the
// same process, before); "first_s" and "best_s" are the first and the
// fastest iteration in seconds; "stacks_MB" is the pixels plus the display
// pictures of the loaded images; "peak_MB" is the highest resident set
// during a load less the resident set before it (reset through
// /proc/self/clear_refs), the largest of the iterations; "peak/stacks"
// their ratio.
//
// Linux only for the memory figures (/proc/self/status). About 1.7 GB of
// files in the temporary folder and 2.5 GB of memory while loading: build it
// in Release and mind what else runs on the machine. LOAD_BENCH_IMAGES=n
// (default 100) makes stacks of n images for a quick run;
// LOAD_BENCH_THREADS=n gives each loader n reader threads.

#include "display/ColorTables.h"
#include "display/ImageBuffer.h"
#include "frame/LargeBuffer.h"
#include "input/LoadTiff.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "bench/ProcStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int side = 2048;
constexpr qint64 imageBytes = qint64(side) * side * 2;

int imagesPerStack()
{
    const int n = qEnvironmentVariableIntValue("LOAD_BENCH_IMAGES");
    return n > 0 ? n : 100;
}

// Gives memory freed by the last case back to the system, so that the next
// case's peak counts from what it really holds.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

struct Stacks
{
    QTemporaryDir dir;
    QStringList i1;
    QStringList i0;
    qint64 pixelBytes = 0;  // of both stacks

    Stacks()
    {
        const int n = imagesPerStack();
        std::vector<quint16> px(size_t(side) * side);
        auto write = [&](const QString &name, int k, bool withSample) {
            // Detector-like counts: a smooth field, a fine texture and, for
            // I1, the sample's absorption; every image its own values.
            for (int y = 0; y < side; ++y) {
                quint16 *row = px.data() + size_t(y) * side;
                for (int x = 0; x < side; ++x) {
                    const int i0 = 20000 + 5 * k + ((x >> 3) + (y >> 4)) + ((x * 7 + y * 3 + k) & 63);
                    row[x] = quint16(withSample ? i0 * 3 / 5 + ((x + y) & 15) : i0);
                }
            }
            if (!TiffWriter().writeTiff16(name, side, side, px.data()))
                qFatal("cannot write %s", qPrintable(name));
        };
        for (int k = 0; k < n; ++k) {
            i1 << dir.filePath(QStringLiteral("i1_%1.tif").arg(k, 3, 10, QLatin1Char('0')));
            write(i1.last(), k, true);
            i0 << dir.filePath(QStringLiteral("i0_%1.tif").arg(k, 3, 10, QLatin1Char('0')));
            write(i0.last(), k, false);
        }
        pixelBytes = imageBytes * 2 * n;
        // Warm the page cache: every file read once.
        std::vector<char> buf(1 << 20);
        for (const QString &name : i1 + i0) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                while (f.read(buf.data(), qint64(buf.size())) > 0) {
                }
        }
    }
};

Stacks *stacks = nullptr;
double plainSeconds = 0;  // per iteration of BM_PlainLibtiffRead
std::map<int64_t, double> memorySeconds;  // per iteration of BM_FreshMemory, by rest

// Before an iteration with rest, off the clock.
void pauseIfResting(benchmark::State &state)
{
    if (state.range(0) != 0) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        state.ResumeTiming();
    }
}

// Sets the time counters of a case from its iteration times.
void timeCounters(benchmark::State &state, const std::vector<qint64> &ns)
{
    qint64 sum = 0;
    for (qint64 t : ns)
        sum += t;
    const double seconds = ns.empty() ? 0 : double(sum) * 1e-9 / double(ns.size());
    state.SetBytesProcessed(state.iterations() * stacks->pixelBytes);
    if (seconds > 0)
        state.counters["GB/s"] = double(stacks->pixelBytes) / seconds / 1e9;
    if (!ns.empty()) {
        state.counters["first_s"] = double(ns.front()) * 1e-9;
        state.counters["best_s"] = double(*std::min_element(ns.begin(), ns.end())) * 1e-9;
    }
}

// Reads every strip of file into buf (at least the image's bytes); false on
// any failure.
bool plainRead(const QString &file, uint8_t *buf, qint64 capacity)
{
    TIFF *t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!t)
        return false;
    bool ok = true;
    qint64 at = 0;
    const tstrip_t strips = TIFFNumberOfStrips(t);
    for (tstrip_t s = 0; ok && s < strips; ++s) {
        const tmsize_t n = TIFFReadEncodedStrip(t, s, buf + at, tmsize_t(capacity - at));
        ok = n > 0;
        at += n;
    }
    TIFFClose(t);
    return ok;
}

void BM_PlainLibtiffRead(benchmark::State &state)
{
    const QStringList files = stacks->i1 + stacks->i0;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    for (qsizetype i = 0; i < files.size(); ++i) {
        buffers.emplace_back(new uint8_t[size_t(imageBytes)]);
        std::fill_n(buffers.back().get(), size_t(imageBytes), uint8_t(1));
    }
    std::vector<qint64> ns;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (qsizetype i = 0; i < files.size(); ++i)
            if (!plainRead(files.at(i), buffers[size_t(i)].get(), imageBytes))
                state.SkipWithError("plain read failed");
        const qint64 t = clock.nsecsElapsed();
        ns.push_back(t);
        state.SetIterationTime(double(t) * 1e-9);
    }
    timeCounters(state, ns);
    if (state.counters["GB/s"] > 0)
        plainSeconds = double(stacks->pixelBytes) / 1e9 / state.counters["GB/s"];
}
BENCHMARK(BM_PlainLibtiffRead)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reader threads of the two loaders together.
int loaderThreads()
{
    return 2 * LoadTiff::readerThreadCount();
}

void BM_FreshMemory(benchmark::State &state)
{
    const int images = int(stacks->i1.size() + stacks->i0.size());
    const int threads = loaderThreads();
    const size_t sizes[2] = {size_t(imageBytes), size_t(imageStride(displayImageFormat, side)) * side};
    std::vector<void *> blocks(size_t(images) * 2);
    std::vector<qint64> ns;
    for (auto _ : state) {
        pauseIfResting(state);
        QElapsedTimer clock;
        clock.start();
        // As many threads as the loaders read with, each its share of the
        // images.
        std::vector<std::thread> workers;
        for (int w = 0; w < threads; ++w) {
            workers.emplace_back([&, w] {
                for (int k = w; k < images * 2; k += threads) {
                    void *b = allocLargeBuffer(sizes[k % 2]);
                    if (b)
                        memset(b, k, sizes[k % 2]);
                    blocks[size_t(k)] = b;
                }
            });
        }
        for (std::thread &t : workers)
            t.join();
        const qint64 t = clock.nsecsElapsed();
        ns.push_back(t);
        state.SetIterationTime(double(t) * 1e-9);
        for (size_t k = 0; k < blocks.size(); ++k) {
            if (!blocks[k])
                state.SkipWithError("no memory");
            freeLargeBuffer(blocks[k], sizes[k % 2]);
        }
    }
    timeCounters(state, ns);
    if (state.counters["GB/s"] > 0)
        memorySeconds[state.range(0)] = double(stacks->pixelBytes) / 1e9 / state.counters["GB/s"];
}
BENCHMARK(BM_FreshMemory)->ArgName("rest")->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A loader in its own thread, as the main window runs it; keeps what it
// delivers.
struct Loader
{
    QThread thread;
    LoadTiff *loader = new LoadTiff;
    QList<TiffData *> stack;
    int finishes = 0;

    explicit Loader(QObject *ctx)
    {
        loader->moveToThread(&thread);
        QObject::connect(loader, &LoadTiff::loaded, ctx, [this](TiffData *d, int, int) { stack.append(d); });
        QObject::connect(loader, &LoadTiff::finishLoadFiles, ctx, [this](EX_CMD_ID) { ++finishes; });
        thread.start();
    }
    ~Loader()
    {
        loader->stop();
        thread.quit();
        thread.wait();
        delete loader;
        clearImageStack(stack);
    }
    void request(const QStringList &files, EX_CMD_ID id)
    {
        QMetaObject::invokeMethod(loader, [l = loader, files, id] {
            l->loadTiffsWithCopy(files, false, 1, 0, 0, nullptr, id, nullptr);
        });
    }
};

// Bytes of the pixels and display pictures of the images.
qint64 heldBytes(const QList<TiffData *> &stack)
{
    qint64 b = 0;
    for (const TiffData *d : stack)
        b += qint64(d->width) * d->height * 2 + qint64(imageStride(d->imageFormat, d->width)) * d->height;
    return b;
}

void BM_LoadersEndToEnd(benchmark::State &state)
{
    QObject ctx;
    qint64 peakKb = 0;
    qint64 stackBytes = 0;
    std::vector<qint64> ns;
    bool reset = true;
    for (auto _ : state) {
        pauseIfResting(state);
        state.PauseTiming();
        returnFreedMemory();
        reset = resetPeak() && reset;
        const qint64 before = statusKb("VmRSS");
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        {
            Loader i1(&ctx);
            Loader i0(&ctx);
            i1.request(stacks->i1, EX_CMD_ID::load_I1_files);
            i0.request(stacks->i0, EX_CMD_ID::load_I0_files);
            while (i1.finishes + i0.finishes < 2)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const qint64 t = clock.nsecsElapsed();
            ns.push_back(t);
            state.SetIterationTime(double(t) * 1e-9);
            peakKb = qMax(peakKb, statusKb("VmHWM") - before);
            if (i1.stack.size() + i0.stack.size() != stacks->i1.size() + stacks->i0.size())
                state.SkipWithError("images missing");
            stackBytes = heldBytes(i1.stack) + heldBytes(i0.stack);
        }
    }
    timeCounters(state, ns);
    const double seconds = state.counters["GB/s"] > 0 ? double(stacks->pixelBytes) / 1e9 / state.counters["GB/s"] : 0;
    if (plainSeconds > 0)
        state.counters["vs_plain"] = seconds / plainSeconds;
    if (memorySeconds[state.range(0)] > 0)
        state.counters["vs_memory"] = seconds / memorySeconds[state.range(0)];
    state.counters["stacks_MB"] = double(stackBytes) / (1 << 20);
    state.counters["peak_MB"] = double(peakKb) / 1024;
    state.counters["peak/stacks"] = stackBytes > 0 ? double(peakKb) * 1024 / double(stackBytes) : 0.0;
    if (!reset)
        state.SetLabel("peak not reset: it counts from the program's start");
}
BENCHMARK(BM_LoadersEndToEnd)->ArgName("rest")->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    buildColorTables();
    if (const int n = qEnvironmentVariableIntValue("LOAD_BENCH_THREADS"); n > 0)
        LoadTiff::readThreads = n;
    Stacks s;
    stacks = &s;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stacks = nullptr;
    return 0;
}
