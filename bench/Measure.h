// Process figures read from the kernel, and the statistics the benchmarks report.
#pragma once

#include <vector>

namespace bench {

// User plus system CPU time this process has used so far, in seconds.
double ProcessCpuSeconds();
// The same for the calling thread only.
double ThreadCpuSeconds();
// Resident memory of this process now, in MiB.
double ResidentMiB();

// The p-th percentile (0..100) of values, by nearest rank; 0 for no values.
double Percentile(std::vector<double> values, double p);
// The middle value (the mean of the two middle ones for an even count); 0 for no values.
double Median(std::vector<double> values);

}  // namespace bench
