/*
 * Reads the benchmark process's own CPU time and memory from POSIX clocks and Linux /proc files,
 * and reduces repeated figures to a median. CPU time per live thread comes from listing
 * /proc/self/task and then reading each thread's schedstat, so a thread that ends between the two
 * steps is simply left out. Memory figures parse kB fields of /proc/self/status, and the peak can
 * be restarted through clear_refs before a measured phase.
 */
#include "Measures.hpp"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace RoundTrip {

namespace {

Nanos ClockTime(clockid_t clock) {
    // Zeroed first, so a failed clock_gettime yields zero rather than garbage.
    timespec t{};
    ::clock_gettime(clock, &t);
    return std::chrono::seconds(t.tv_sec) + Nanos(t.tv_nsec);
}

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), in bytes.
std::size_t StatusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    // Prefix match on the field name; strtoull skips the spaces after the colon, so "VmRSS:   1234
    // kB" gives 1234 * 1024 = 1263616. A missing field or unreadable file gives 0.
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::strtoull(line.c_str() + n, nullptr, 10) * 1024;
    return 0;
}

std::vector<pid_t> ThreadIds() {
    std::vector<pid_t> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        ::closedir(dir);
    }
    return ids;
}

} // namespace

Nanos ThreadCpu() {
    return ClockTime(CLOCK_THREAD_CPUTIME_ID);
}

Nanos ProcessCpu() {
    return ClockTime(CLOCK_PROCESS_CPUTIME_ID);
}

std::map<pid_t, Nanos> LiveThreadsCpu() {
    std::map<pid_t, Nanos> cpu;
    for (pid_t id : ThreadIds()) {
        // The first field of schedstat is the time the thread ran, in nanoseconds.
        std::ifstream in("/proc/self/task/" + std::to_string(id) + "/schedstat");
        long long ran = 0;
        // A thread that ended after the listing has no readable schedstat and gets no entry.
        if (in >> ran) cpu[id] = Nanos(ran);
    }
    return cpu;
}

std::size_t LiveThreadCount() {
    return ThreadIds().size();
}

std::size_t ResidentBytes() {
    return StatusBytes("VmRSS:");
}

std::size_t PeakResidentBytes() {
    return StatusBytes("VmHWM:");
}

bool ResetPeakMemory() {
    // "5" resets the peak resident size to the present one.
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) return false;
    const bool ok = std::fputs("5", f) >= 0;
    // The write may only reach the kernel on close, so both results must succeed.
    return std::fclose(f) == 0 && ok;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // Takes a copy, so sorting leaves the caller's data alone; {3,1,2,4} sorts to 1,2,3,4, mid =
    // 2, giving (2 + 3) / 2 = 2.5.
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

double Ms(Nanos n) {
    return std::chrono::duration<double, std::milli>(n).count();
}

} // namespace RoundTrip
