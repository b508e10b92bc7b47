#include "scenario/WorkerThreads.hpp"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace MivoScenario {

namespace {

std::string mainName;

std::string ThreadName(const std::string& tid) {
    std::string name;
    if (std::FILE* f = std::fopen(("/proc/self/task/" + tid + "/comm").c_str(), "rb")) {
        char buffer[64] = {};
        const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        name.assign(buffer, n);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    }
    return name;
}

} // namespace

void NoteMainThreadName() { mainName = ThreadName(std::to_string(::syscall(SYS_gettid))); }

std::size_t CountWorkerThreads() {
    const std::string self = std::to_string(::syscall(SYS_gettid));
    std::size_t count = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string tid = entry->d_name;
        if (tid == "." || tid == ".." || tid == self) continue;
        if (ThreadName(tid) == mainName) ++count;
    }
    ::closedir(dir);
    return count;
}

} // namespace MivoScenario
