// Replays stored inputs through a fuzz target's entry point, for the normal
// (non-clang) build: every file of every folder named on the command line.
// A fault shows as a sanitizer report or a crash of this program; a missing
// folder is an error, so a renamed target cannot pass by replaying nothing.
// An input that takes longer than the fuzzers' time-out (tools/fuzz.sh) fails
// too: slowness out of proportion to the input is a fault of its own.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    constexpr double kTimeoutSeconds = 25; // fuzz.sh's -timeout
    size_t replayed = 0, slow = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!fs::is_directory(argv[i], ec)) {
            std::fprintf(stderr, "no input folder %s\n", argv[i]);
            return 1;
        }
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(argv[i]))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.' && e.path().filename() != "README.md")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "replaying %s\n", f.c_str());
            const auto start = std::chrono::steady_clock::now();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds > kTimeoutSeconds) {
                std::fprintf(stderr, "%s took %.1f s, more than the fuzzers' time-out of %.0f s\n", f.c_str(), seconds,
                             kTimeoutSeconds);
                ++slow;
            }
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    return slow ? 1 : 0;
}
