// Cost of expanding display templates: every item runs these once per collection, about once
// a second, so each should stay within a few microseconds.
#include "engine/Expressions.h"
#include "engine/Placeholders.h"
#include "engine/TemplateChain.h"
#include "engine/UserVariables.h"

#include <benchmark/benchmark.h>

namespace {

// A realistic store: twenty variables, none of them used by the templates below.
void FillVariables(int count)
{
    ClearUserVariables();
    for (int i = 0; i < count; ++i)
        SetUserVariable(QStringLiteral("var%1").arg(i), QString::number(i * 10));
}

void Chain(benchmark::State &state, const QString &tmpl, TVarArray row)
{
    FillVariables(int(state.range(0)));
    const TStringArray titles{"total", "kernel", "queue"};
    for (auto _ : state) {
        QString s = ExpandTemplate(tmpl, titles, row, QString(), QString());
        benchmark::DoNotOptimize(s);
    }
    ClearUserVariables();
}

void BM_UnitsChain(benchmark::State &state)
{
    Chain(state, QStringLiteral("%1[3.1b]B / %2[3.1b]B"), TVarArray{qint64(16106127360), qint64(8589934592)});
}

void BM_CpuChain(benchmark::State &state)
{
    Chain(state, QStringLiteral("Tot: %1[2.0f]%\\, Krnl: %2[2.0f]%\\, Q: %3"), TVarArray{37.25, 4.5, qint64(2)});
}

void BM_ExpressionChain(benchmark::State &state)
{
    Chain(state, QStringLiteral("{{(%1+%2)*100/%3}}"), TVarArray{1.5, 2.5, 8.0});
}

// The numbered replacement alone, without variables, escapes or expressions.
void BM_ReplaceValuesUnits(benchmark::State &state)
{
    TVarArray row{qint64(16106127360), qint64(8589934592)};
    const QString tmpl = QStringLiteral("%1[3.1b]B / %2[3.1b]B");
    for (auto _ : state) {
        QString s = ReplaceValues(tmpl, row, QString(), QString());
        benchmark::DoNotOptimize(s);
    }
}

void BM_EvaluateExpression(benchmark::State &state)
{
    const QString text = QStringLiteral("{{(1.5+2.5)*100/8}}");
    for (auto _ : state) {
        QString s = EvaluateExpressions(text);
        benchmark::DoNotOptimize(s);
    }
}

} // namespace

BENCHMARK(BM_UnitsChain)->Arg(0)->Arg(20);
BENCHMARK(BM_CpuChain)->Arg(0)->Arg(20);
BENCHMARK(BM_ExpressionChain)->Arg(0)->Arg(20);
BENCHMARK(BM_ReplaceValuesUnits);
BENCHMARK(BM_EvaluateExpression);
