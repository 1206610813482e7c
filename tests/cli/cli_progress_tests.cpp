// lumenade-cli --progress and Ctrl+C: percentages that only grow and end at 100, on a terminal
// one redrawn line; a signal stops the run with 128 + its number, no output written, an
// existing output left as it was and no temporary file left behind.
#include "CliFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace lmd;
using namespace lmd::test;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The percentages of the progress lines about `input`; a line of any other kind is an error.
std::vector<int> Percentages(const std::vector<std::string>& lines, const std::string& input) {
    const std::regex form("lumenade-cli: (.*): ([0-9]+)%");
    std::vector<int> values;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, form) || m[1] != input) {
            ADD_FAILURE() << "not a progress line about " << input << ": " << line;
            continue;
        }
        values.push_back(std::stoi(m[2]));
    }
    return values;
}

// How many lines a run shows depends on the machine's speed (the first comes most of a second
// into the run, the others a few times a second); the runs below last long enough for
// several on a fast machine, and at least one besides the last is asked for.
void ExpectRisingToHundred(const std::vector<int>& values) {
    ASSERT_GE(values.size(), 2u) << "no progress line while the work ran";
    for (size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i - 1], values[i]) << "line " << i;
    EXPECT_EQ(values.back(), 100);
    EXPECT_GE(values.front(), 0);
}

// The names in a folder.
std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A run of the tool whose stderr the test reads while it runs, so that it can wait for a
// line before it sends a signal.
class tRunning {
public:
    // With ownGroup the run leads a process group of its own, which Signal(.., true) reaches
    // whole, as a terminal's Ctrl+C reaches every process of its job.
    tRunning(std::vector<std::string> args, const fs::path& stdoutTo, bool ownGroup) {
        args.insert(args.begin(), LUMENADE_CLI);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutTo.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // The tool keeps a signal ignored that it was started with ignored, as a test run in
        // the background by a shell would hand it on.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        short flags = POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attr, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attr, flags);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        errFd_ = fds[0];
    }
    ~tRunning() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errFd_ >= 0) close(errFd_);
    }
    tRunning(const tRunning&) = delete;
    tRunning& operator=(const tRunning&) = delete;

    bool Started() const { return pid_ > 0; }

    // Reads stderr until a whole line satisfies `wanted`; false when stderr ends first.
    bool WaitForLine(const std::function<bool(const std::string&)>& wanted) {
        for (;;) {
            for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                err_ += line + '\n';
                if (wanted(line)) return true;
            }
            if (!ReadSome()) return false;
        }
    }

    void Signal(int signal, bool wholeGroup) { kill(wholeGroup ? -pid_ : pid_, signal); }

    // Reads the rest of stderr and waits for the end: the exit status, or 128 + the signal
    // that ended the run.
    int Finish() {
        while (ReadSome()) {}
        err_ += pending_;
        pending_.clear();
        int wstatus = 0;
        waitpid(pid_, &wstatus, 0);
        pid_ = -1;
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }

    // Everything read from stderr.
    const std::string& Err() const { return err_; }

private:
    bool ReadSome() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(errFd_, buffer, sizeof buffer);
            if (n > 0) {
                pending_.append(buffer, static_cast<size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
    }

    pid_t pid_ = -1;
    int errFd_ = -1;
    std::string pending_, err_;
};

bool IsProgressLine(const std::string& line) {
    return !line.empty() && line.back() == '%';
}

class CliProgressTest : public CliTest {
protected:
    // The runs' engines get one thread each: how long a run lasts then depends little on the
    // number of cores and on what else the machine is doing, and the runs below last long
    // enough to show progress without being slow on a busy machine.
    void SetUp() override {
        CliTest::SetUp();
        if (const char* value = std::getenv("OMP_NUM_THREADS")) savedThreads_ = value;
        setenv("OMP_NUM_THREADS", "1", 1);
    }
    void TearDown() override {
        if (savedThreads_)
            setenv("OMP_NUM_THREADS", savedThreads_->c_str(), 1);
        else
            unsetenv("OMP_NUM_THREADS");
        CliTest::TearDown();
    }

    // The status service shows the first progress most of a second into a run, and later
    // ones a few times a second.
    std::string BigPhoto() { return MakeBmp("big.bmp", 3000, 2000); }

private:
    std::optional<std::string> savedThreads_;
};

struct tProgressCase {
    const char* name;
    const char* command;
};

// gtest names a case by this in its listing, instead of dumping the bytes.
void PrintTo(const tProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class CliProgressTable : public CliProgressTest,
                         public ::testing::WithParamInterface<tProgressCase> {};

// Far more work than the tests wait for: a run that ignored the signal would outlast them
// visibly and write its output.
constexpr char kHeavyLine[] = "Blur,x20,i10,i0";

} // namespace

TEST_P(CliProgressTable, PercentagesRiseToHundredOnePerLine) {
    const std::string command = GetParam().command;
    const std::string big = BigPhoto();
    std::vector<std::string> args{command, "--progress"};
    fs::path output = dir / "out.jpg";
    if (command == "apply") {
        // Two lines, which share the percentage.
        args.insert(args.end(), {big, output.string(), "Blur,x3,i10,i0", "Blur,x3,i10,i1"});
    } else if (command == "preset") {
        WriteText("two.lmx", "Lumenade FX Preset\nBlur,x3,i10,i0\nSoftenA,x2,i5,d1,i0,i1\n");
        args.insert(args.end(), {big, P("two.lmx"), output.string()});
    } else {
        fs::create_directories(dir / "presets");
        WriteText("presets/a.lmx", "Lumenade FX Preset\nBlur,x3,i10,i0\n");
        WriteText("presets/b.lmx", "Lumenade FX Preset\nBlur,x3,i10,i1\n");
        args.insert(args.end(), {P("presets"), big, P("tested")});
        output = dir / "tested" / "test.html";
    }
    const tResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(output));
    // Not a terminal: whole lines, never redrawn.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    ExpectRisingToHundred(Percentages(Lines(r.err), big));
}

INSTANTIATE_TEST_SUITE_P(Commands, CliProgressTable,
                         ::testing::Values(tProgressCase{"Apply", "apply"},
                                           tProgressCase{"Preset", "preset"},
                                           tProgressCase{"TestPresets", "test-presets"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliProgressTest, OnATerminalOneLineIsRedrawn) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw); // the bytes as written, "\n" not turned into "\r\n"
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);

    const std::string big = BigPhoto();
    std::vector<std::string> args{LUMENADE_CLI, "apply",      "--progress",
                                  big,          P("out.jpg"), "Blur,x6,i10,i0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    std::string text;
    char buffer[4096];
    // The terminal reports an error once the run has closed its side.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << text;

    // "\rLINE\rLINE...\rLINE 100%\n": each step starts at the line's beginning, and the line
    // ends once, with the last.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\r');
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    std::vector<std::string> steps;
    std::istringstream in(text.substr(1, text.size() - 2));
    for (std::string step; std::getline(in, step, '\r');) steps.push_back(step);
    ExpectRisingToHundred(Percentages(steps, big));
}

TEST_F(CliProgressTest, WithoutTheOptionNothingIsShown) {
    const std::string big = BigPhoto();
    const tResult r = Run({"apply", big, P("out.jpg"), "Blur,x4,i10,i0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

namespace {

struct tCancelCase {
    const char* name;
    const char* command;
    int signal;
    bool outputExists; // an output of an earlier run is there, and must stay as it was
};

void PrintTo(const tCancelCase& c, std::ostream* os) {
    *os << c.name;
}

class CliCancelTable : public CliProgressTest, public ::testing::WithParamInterface<tCancelCase> {};

} // namespace

TEST_P(CliCancelTable, StopsWithNoOutputAndNoTemporaryFile) {
    const tCancelCase& c = GetParam();
    const std::string command = c.command;
    const std::string big = BigPhoto();
    fs::create_directories(dir / "out");
    const fs::path output = dir / "out" / "result.jpg";
    std::vector<std::string> args{command, "--progress"};
    std::set<std::string> expected; // what the output folder holds afterwards
    if (command == "apply") {
        args.insert(args.end(), {big, output.string(), kHeavyLine});
    } else if (command == "preset") {
        WriteText("heavy.lmx", std::string("Lumenade FX Preset\nNegative,x1\n") + kHeavyLine);
        args.insert(args.end(), {big, P("heavy.lmx"), output.string()});
    } else {
        // The unchanged photo is written before the presets run and stays; the preset the
        // signal stopped is left out of the folder and of the page.
        fs::create_directories(dir / "presets");
        WriteText("presets/heavy.lmx", std::string("Lumenade FX Preset\n") + kHeavyLine);
        args.insert(args.end(), {P("presets"), big, P("out")});
        expected = {"original.jpg", "test.html"};
    }
    const std::string before = "an earlier result";
    if (c.outputExists) {
        WriteText("out/result.jpg", before);
        expected.insert("result.jpg");
    }

    tRunning run(args, dir / "stdout.txt", false);
    ASSERT_TRUE(run.Started());
    // The first percentage: the handler is in place and the work has begun.
    ASSERT_TRUE(run.WaitForLine(IsProgressLine)) << run.Err();
    run.Signal(c.signal, false);
    EXPECT_EQ(run.Finish(), 128 + c.signal) << run.Err();

    const std::vector<std::string> lines = Lines(run.Err());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "lumenade-cli: " + big + ": cancelled") << run.Err();
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_TRUE(IsProgressLine(lines[i])) << lines[i];
    EXPECT_EQ(Entries(dir / "out"), expected);
    if (c.outputExists) {
        EXPECT_EQ(ReadFileBytes(output), before);
    }
    if (command == "test-presets") {
        EXPECT_EQ(ReadFileBytes(dir / "out" / "test.html").find("heavy"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliCancelTable,
    ::testing::Values(tCancelCase{"ApplyInterrupted", "apply", SIGINT, false},
                      tCancelCase{"ApplyOverAnEarlierOutput", "apply", SIGINT, true},
                      tCancelCase{"PresetTerminated", "preset", SIGTERM, true},
                      tCancelCase{"TestPresetsInterrupted", "test-presets", SIGINT, false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
class CliBatchCancel : public CliProgressTest, public ::testing::WithParamInterface<bool> {};
} // namespace

// The first photo is small and done at once; the two large ones are stopped (the first while
// it runs, the second running or never started), and the batch stops as a whole.
TEST_P(CliBatchCancel, FinishedPhotosStayAndTheOthersAreNotWritten) {
    const bool wholeGroup = GetParam();
    const std::string small = MakeBmp("small.bmp", 8, 8);
    const std::string big = BigPhoto();
    const std::string big2 = P("big2.bmp");
    fs::copy_file(big, big2);
    WriteText("heavy.lmx", std::string("Lumenade FX Preset\n") + kHeavyLine);
    fs::create_directories(dir / "out");

    tRunning run({"batch", "--jobs", "2", "--progress", "--preset", P("heavy.lmx"), "--out",
                  P("out"), small, big, big2},
                 dir / "stdout.txt", wholeGroup);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine([&](const std::string& line) {
        return line == "[1/3] " + small + " -> " + P("out/small.jpg");
    })) << run.Err();
    run.Signal(SIGINT, wholeGroup);
    EXPECT_EQ(run.Finish(), 130) << run.Err();

    EXPECT_EQ(Entries(dir / "out"), std::set<std::string>{"small.jpg"});
    EXPECT_EQ(ReadFileBytes(dir / "stdout.txt"), P("out/small.jpg") + "\n");
    const std::string& err = run.Err();
    EXPECT_NE(err.find("lumenade-cli: " + big + ": cancelled\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("failed"), std::string::npos) << err;
    const std::vector<std::string> lines = Lines(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("lumenade-cli: batch cancelled, ", 0), 0u) << err;
}

INSTANTIATE_TEST_SUITE_P(Signal, CliBatchCancel, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "ToTheWholeGroup" : "ToTheBatchOnly");
                         });
