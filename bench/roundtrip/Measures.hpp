#pragma once
// What the round-trip benchmark reads about its own process: CPU time per thread, memory, and
// medians of repeated figures.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <vector>

namespace RoundTrip {

using Nanos = std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

Nanos ThreadCpu();  // the calling thread
Nanos ProcessCpu(); // every thread of the process, the ended ones included

// CPU time of each live thread of the process, by thread id.
std::map<pid_t, Nanos> LiveThreadsCpu();
std::size_t LiveThreadCount();

// Resident memory now, and its highest value since the last ResetPeakMemory (bytes).
std::size_t ResidentBytes();
std::size_t PeakResidentBytes();
// Starts a new peak from the present resident size; false when the kernel does not offer it.
bool ResetPeakMemory();

double Median(std::vector<double> values);
double Ms(Nanos n);

} // namespace RoundTrip
