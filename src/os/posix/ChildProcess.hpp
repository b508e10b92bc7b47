#pragma once
// Running a helper program of the desktop (a file chooser, a question box) and waiting for its answer.
// Only the POSIX backend uses this; the add-on's own code reaches it through the capabilities in os/.

#include <string>
#include <vector>

namespace MivoOs {

struct ChildOutcome {
    bool started = false; // false: the program was not found or could not be started
    int exitCode = -1;    // the program's exit status; -1 when it ended by a signal
    std::string output;   // what it wrote to its standard output (at most the limit given)
};

// Runs argv[0], looked up on PATH, with the other entries as its arguments: no shell, so every
// argument arrives as given whatever characters it holds. Standard input is /dev/null, standard error
// is inherited, standard output is read until the program closes it; then the program is waited for.
// Blocks the calling thread for as long as the program runs.
ChildOutcome RunChildProgram(const std::vector<std::string>& argv, std::size_t outputLimit = 64 * 1024);

// The same with the program's environment changed: each "NAME=value" entry sets or replaces NAME in a
// copy of this process's environment (which itself is left as it is).
ChildOutcome RunChildProgramWithEnvironment(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& environmentChanges,
                                            std::size_t outputLimit = 64 * 1024);

// Whether a graphical session is there for a desktop helper to show itself on.
bool HasDisplay();

} // namespace MivoOs
