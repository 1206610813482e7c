// The fixture of the command-line tests: a temporary folder per test, the real binary run
// with exactly the given arguments, small pictures and text files to feed it.
#pragma once

#include "foundation/Files.h"
#include "image/Codecs.h"
#include "image/uBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared here so that posix_spawn hands the tool the test process's own environment, including
// any variable a test has just set.
extern char** environ;

namespace lmd::test {

namespace fs = std::filesystem;

// The status is the exit code, or 128 plus the signal that ended the tool, and stays -1 when
// spawning failed; out stays empty when stdout went to a caller's path.
struct tResult {
    int status = -1;
    std::string out, err;
};

class CliTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // A parameterised test's name holds a "/".
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The folder is named by process id and test name so that separate test processes never
        // share one: test "Foo/1" in process 4242 gets "lmd_cli_4242_Foo_1".
        dir = fs::temp_directory_path() / ("lmd_cli_" + std::to_string(::getpid()) + "_" + name);
        // Clears whatever an earlier run with the same process id and name left, so each test
        // starts from an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool with exactly these arguments (no shell), capturing both streams; stdout
    // goes to `stdoutTo` instead when one is given.
    tResult Run(std::vector<std::string> args, const fs::path& stdoutTo = {}) {
        // argv[0] is the binary's path, which posix_spawn opens directly without a PATH search.
        args.insert(args.begin(), LUMENADE_CLI);
        const fs::path outFile = stdoutTo.empty() ? dir / ".stdout" : stdoutTo;
        const fs::path errFile = dir / ".stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's descriptors 1 and 2 are opened on files truncated on open, so nothing from a
        // previous Run is read back.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> argv;
        // The pointers point into the by-value copy args, which outlives the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        tResult r;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            // A tool killed by SIGINT (2) reports 130, as a shell would.
            r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        }
        posix_spawn_file_actions_destroy(&actions);
        // A caller's stdout path, such as /dev/full, is neither read nor removed.
        if (stdoutTo.empty()) {
            r.out = ReadFileBytes(outFile);
            fs::remove(outFile);
        }
        r.err = ReadFileBytes(errFile);
        fs::remove(errFile);
        return r;
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }

    // A small picture with a gradient, written as BMP.
    std::string MakeBmp(const std::string& name, int w = 16, int h = 12) {
        tBitmap24 bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Each pixel is three bytes; the casts wrap modulo 256, so x = 40 gives 600 and
                // stores 88.
                uint8_t* p = bmp.Row(y) + 3 * x;
                p[0] = static_cast<uint8_t>(x * 15);
                p[1] = static_cast<uint8_t>(y * 20);
                p[2] = static_cast<uint8_t>((x + y) * 7);
            }
        std::FILE* f = std::fopen(P(name).c_str(), "wb");
        EncodeBmp(bmp, f);
        std::fclose(f);
        return P(name);
    }

    std::string WriteText(const std::string& name, const std::string& text) {
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream(P(name), std::ios::binary) << text;
        return P(name);
    }

    static tChannelImage ReadPfmFile(const std::string& path) {
        tChannelImage img;
        ReadPfm(ReadFileBytes(path), img);
        return img;
    }
};

// Channels are numbered from 1, and memcmp compares bits, so 0.0 and -0.0 differ while two
// identical NaNs match.
inline bool SamePlanes(const tChannelImage& a, const tChannelImage& b) {
    if (a.ChannelCount() != b.ChannelCount() || a.PixelCount() != b.PixelCount()) return false;
    for (int c = 1; c <= a.ChannelCount(); ++c)
        if (std::memcmp(a.Channel(c), b.Channel(c), a.PixelCount() * sizeof(float)) != 0)
            return false;
    return true;
}

} // namespace lmd::test
