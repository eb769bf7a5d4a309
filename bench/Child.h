// What the measuring child processes (bare_preview, floor_preview) share: their arguments and the
// lines they exchange with ccdview_bench. Once warmed up a child prints {"event":"ready"}; with
// --wait it goes on previewing until a line (or the end) arrives on its standard input, so that
// every process of a run starts its window at the same moment; then it prints {"event":"start"},
// measures, and prints one line of figures: frames shown, process CPU seconds, wall seconds and
// resident MiB.
#pragma once

#include <string>

namespace bench {

struct ChildArguments {
    int argc;
    char** argv;

    // The value after --name, or fallback.
    std::string Option(const char* name, const std::string& fallback) const;
    double Number(const char* name, double fallback) const;
    bool Flag(const char* name) const;
};

// Whether a line or the end of input is waiting on standard input (does not block).
bool InputArrived();

void PrintEvent(const char* event);
void PrintFigures(unsigned long long frames, double cpuSeconds, double wallSeconds,
                  double psnrDb = 0);

}  // namespace bench
