// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every benchmark program shares: its options (--quick for fewer runs
// on smaller parts, --runs N) and the rows scripts/bench gathers into one
// table. A row is one line on standard output:
//   @row|figure|runs|value|compared with|its value|ratio|target|verdict
// where value and its value are medians of the runs, and the verdict is the
// value's against the target.
// Everything else a benchmark prints is for a reader of its own output.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

struct Options {
    bool quick = false;
    int runs = 0; // 0: the benchmark's own default
};

inline Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            options.quick = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
    }
    return options;
}

// The runs of one figure: --runs, else fewer in the quick mode.
inline int Runs(const Options& options, int full, int quick)
{
    return options.runs > 0 ? options.runs : (options.quick ? quick : full);
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline QString Number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// "1.23 s" from milliseconds.
inline QString Seconds(double ms, int decimals)
{
    return Number(ms / 1000, decimals) + QStringLiteral(" s");
}

// The image a write run puts on the chip: every byte unlike the one the
// generation before left there.
inline void FillGeneration(std::vector<std::uint8_t>& buffer, int size, int generation)
{
    for (int a = 0; a < size; ++a)
        buffer[std::size_t(a)] = std::uint8_t((a * 13 ^ (a >> 9)) + generation * 0x35);
}

inline QString Verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

struct Row {
    QString figure;
    int runs = 1;
    QString value;
    QString comparison = QStringLiteral("-");
    QString comparisonValue = QStringLiteral("-");
    QString ratio = QStringLiteral("-");
    QString target = QStringLiteral("-");
    QString verdict = QStringLiteral("-");
};

// Printed at once, so that it stays whole between the lines of a QTextStream
// on the same output (flush that first).
inline void Print(const Row& row)
{
    const QStringList cells{row.figure, QString::number(row.runs), row.value, row.comparison, row.comparisonValue,
                            row.ratio,  row.target, row.verdict};
    QString line = QStringLiteral("@row");
    for (QString cell : cells)
        line += QLatin1Char('|') + cell.replace(QLatin1Char('|'), QLatin1Char('/'));
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace bench
