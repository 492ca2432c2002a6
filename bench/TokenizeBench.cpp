// Tokenizing long lines and looking up many settings: a command line of
// 1.28 MB (as a peer of the command link could send), the same length as an
// error-points "# Size" line, and a settings store of 80,000 keys. Each must
// stay linear in its input.

#include "automation/CmdLine.h"
#include "frame/ConfigStore.h"
#include "frame/Utils.h"

#include <benchmark/benchmark.h>

namespace {

// "cmd p0 p1 ..." of at least `chars` UTF-16 characters, one item in seven
// quoted with blanks inside.
QString longLine(const QString &head, qsizetype chars)
{
    QString line = head;
    for (int k = 0; line.size() < chars; ++k)
        line += (k % 7 == 3) ? QStringLiteral(" \"a b %1\"").arg(k) : QStringLiteral(" p%1").arg(k);
    return line;
}

} // namespace

static void BM_CmdLineParse(benchmark::State &state)
{
    const QString line = longLine(QStringLiteral("load_I1_files"), state.range(0));
    qsizetype items = 0;
    for (auto _ : state) {
        const CmdLine c(line);
        items = c.params.size();
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(state.iterations() * line.size());
    state.SetLabel(QStringLiteral("%1 items").arg(items).toStdString());
}
BENCHMARK(BM_CmdLineParse)->Arg(1 << 16)->Arg(1280 * 1024)->Unit(benchmark::kMillisecond);

static void BM_ItemsAfterKeyword(benchmark::State &state)
{
    // The error-points reader's "# Size" test on a line of that length.
    const QString line = longLine(QStringLiteral("# Size 2048 2048"), state.range(0));
    QStringList args;
    for (auto _ : state) {
        benchmark::DoNotOptimize(matchKeywordArgs(line, args, 2, QStringLiteral("# Size")));
    }
    state.SetBytesProcessed(state.iterations() * line.size());
    state.SetLabel(QStringLiteral("%1 items").arg(args.size()).toStdString());
}
BENCHMARK(BM_ItemsAfterKeyword)->Arg(1280 * 1024)->Unit(benchmark::kMillisecond);

static void BM_ConfigStoreKeys(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    QStringList keys;
    for (int k = 0; k < n; ++k)
        keys.append(QStringLiteral("Key%1").arg(k));
    for (auto _ : state) {
        // Fill the store, then look every key up in any case and exactly.
        ConfigStore store;
        for (const QString &key : std::as_const(keys))
            store.setValue(key, key, key);
        qsizetype found = 0;
        for (const QString &key : std::as_const(keys))
            found += store.configValue(key, QString()).size() + store.configValueExact(key, QString()).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ConfigStoreKeys)->Arg(80000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
