// Replays fuzzer inputs (files, or every file of a folder) through
// LLVMFuzzerTestOneInput, for builds without libFuzzer. A harness that
// aborts on an input (one of its own checks, or a sanitizer's) ends the run
// with a failure that names the input.
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being replayed, for the abort handler (which may only write).
char g_current[4096];

void onAbort(int signal)
{
    static const char kHead[] = "fuzz replay: the harness aborted on ";
    ssize_t ignored = write(STDERR_FILENO, kHead, sizeof kHead - 1);
    ignored = write(STDERR_FILENO, g_current, strlen(g_current));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    ::signal(signal, SIG_DFL);
    raise(signal);
}

int replay(const std::filesystem::path& file)
{
    snprintf(g_current, sizeof g_current, "%s", file.c_str());
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGABRT, onAbort);
    int failures = 0;
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p)) {
                if (e.is_regular_file()) {
                    failures += replay(e.path());
                    ++count;
                }
            }
        } else {
            failures += replay(p);
            ++count;
        }
    }
    printf("replayed %zu inputs\n", count);
    return failures ? 1 : 0;
}
