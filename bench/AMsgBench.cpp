// Parsing one Stars message of many items: lines of about 1 and 2 MiB and one of
// just under 4 MiB (the longest a server may send), each item one character
// and a blank, so the 4 MiB line holds about two million items. The parse
// must stay linear in the line.

#include "automation/AMsg.h"

#include <benchmark/benchmark.h>

static void BM_AMsgParse(benchmark::State &state)
{
    const qsizetype bytes = state.range(0);
    QString line = QStringLiteral("term.ch>node Set");
    line.reserve(bytes);
    while (line.size() + 3 < bytes)
        line += QStringLiteral(" 1");
    line += QLatin1Char('\n');
    qsizetype items = 0;
    for (auto _ : state) {
        AMsg m;
        m.parseMessage(line);
        items = m.params.size();
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(state.iterations() * line.size());
    state.SetLabel(std::to_string(items) + " items");
}
BENCHMARK(BM_AMsgParse)->Arg(1 << 20)->Arg(2 << 20)->Arg((4 << 20) - 64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
