#pragma once

// Runs the batch runner as a user runs it from a shell, for end-to-end tests.

#include <cstdio>
#include <string>

#include <sys/wait.h>

struct BatchRun {
    int status = -1;    // the exit status; -1 when the program did not exit by itself
    std::string output; // standard output and error, interleaved as written
};

// args are shell words, quoted by the caller ("'/tmp/a b.dxf' --command 'LAYER ...'").
inline BatchRun runBriskoRun(const std::string& args) {
    BatchRun run;
    const std::string cmd = std::string("'") + BRISKO_RUN + "' " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return run;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        run.output.append(buf, n);
    int status = ::pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
