#include "CliBatch.h"

#include "CliCommands.h"
#include "CliSignals.h"

#include "engine/Preset.h"
#include "foundation/Progress.h"
#include "foundation/Random.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lmd::cli {

namespace fs = std::filesystem;

namespace {

struct tPhoto {
    std::string input, output;
    uint32_t seed = 0;
};

struct tChild {
    size_t photo = 0;
    pid_t pid = -1;
    int errFd = -1;       // the child's stderr, collected so that messages never interleave
    std::string error;    // what it wrote there
    bool stopped = false; // told to stop after Ctrl+C
};

// Whether a photo's run ended because of Ctrl+C or SIGTERM: killed by one, or stopped at its
// request with the status that reports it.
bool StoppedBySignal(int wstatus) {
    if (WIFSIGNALED(wstatus)) return WTERMSIG(wstatus) == SIGINT || WTERMSIG(wstatus) == SIGTERM;
    return WIFEXITED(wstatus) &&
           (WEXITSTATUS(wstatus) == 128 + SIGINT || WEXITSTATUS(wstatus) == 128 + SIGTERM);
}

// Options that steer the batch itself; every other option concerns a single photo and is
// handed on to its run.
bool IsBatchOption(const std::string& name) {
    return name == "--preset" || name == "--out" || name == "--jobs" || name == "--progress" ||
           name == "--skip-existing" || name == "--seed" || name == "--format";
}

class tBatch {
public:
    tBatch(const tCliOptions& o, std::vector<tPhoto> photos, int jobs)
        : o_(o), photos_(std::move(photos)), jobs_(jobs) {
        for (const auto& option : o.given)
            if (!IsBatchOption(option[0]))
                passOn_.insert(passOn_.end(), option.begin(), option.end());
        // Each photo's engine runs its loops on all cores by default; with several photos at
        // once that would put jobs x cores threads on the cores. Outputs do not depend on it.
        std::string threads;
        if (jobs_ > 1 && !std::getenv("OMP_NUM_THREADS"))
            threads = "OMP_NUM_THREADS=" + std::to_string(std::max(1, CoreCount() / jobs_));
        for (char** e = environ; *e; ++e) env_.emplace_back(*e);
        if (!threads.empty()) env_.push_back(threads);
        // Every run maps its picture's planes afresh, and faulting in their pages one by one
        // costs it a good part of its system time. The C library's malloc hands large blocks
        // to the kernel's transparent huge pages with this setting (where the kernel offers
        // them on request), which spares most of those faults; the results do not change.
        if (!std::getenv("GLIBC_TUNABLES")) env_.push_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    }

    int Run() {
        std::map<std::string, size_t> outputs; // output path -> the photo that writes it
        size_t next = 0;
        // After Ctrl+C no photo is started, and the runs under way are told to stop.
        while ((next < photos_.size() && !CancelRequested()) || !running_.empty()) {
            while (running_.size() < static_cast<size_t>(jobs_) && next < photos_.size() &&
                   !CancelRequested()) {
                const size_t k = next++;
                const tPhoto& p = photos_[k];
                const std::string key = fs::path(p.output).lexically_normal().string();
                if (auto [it, added] = outputs.emplace(key, k); !added) {
                    Fail(k, "lumenade-cli: " + p.input + ": " + p.output + " is the output of " +
                                photos_[it->second].input + " already; left out\n");
                    continue;
                }
                std::error_code ec;
                if (o_.skipExisting && fs::exists(fs::symlink_status(p.output, ec))) {
                    Progress(p.input + ": skipped, " + p.output + " exists");
                    continue;
                }
                Start(k);
            }
            if (CancelRequested()) StopRunning();
            if (!running_.empty()) Wait();
        }
        const size_t undone = photos_.size() - next + cancelled_;
        if (CancelRequested() && undone > 0) {
            std::cerr << "lumenade-cli: batch cancelled, " << undone << " of " << photos_.size()
                      << " photos left undone" << std::endl;
            return CancelledExitStatus();
        }
        return status_;
    }

private:
    const tCliOptions& o_;
    std::vector<tPhoto> photos_;
    int jobs_;
    std::vector<std::string> passOn_, env_;
    std::vector<tChild> running_;
    size_t finished_ = 0;
    size_t cancelled_ = 0; // photos whose runs Ctrl+C stopped
    int status_ = 0;

    void Progress(const std::string& text) {
        ++finished_;
        if (!o_.progress) return;
        std::cerr << '[' << finished_ << '/' << photos_.size() << "] " << text << std::endl;
    }

    void Fail(size_t k, const std::string& message) {
        std::cerr << message << std::flush;
        status_ = 2;
        Progress(photos_[k].input + ": failed");
    }

    void Start(size_t k) {
        const tPhoto& p = photos_[k];
        std::vector<std::string> args{"lumenade-cli", "preset", "--seed", std::to_string(p.seed)};
        args.insert(args.end(), passOn_.begin(), passOn_.end());
        args.insert(args.end(), {"--", p.input, o_.preset, p.output});
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);

        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            Fail(k, "lumenade-cli: " + p.input + ": cannot start its run: " + std::strerror(errno) +
                        "\n");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        // This process ignores SIGPIPE (below); the photo's run gets the usual handling back.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int rc =
            posix_spawn(&pid, "/proc/self/exe", &actions, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            Fail(k, "lumenade-cli: " + p.input + ": cannot start its run: " + std::strerror(rc) +
                        "\n");
            return;
        }
        running_.push_back({k, pid, fds[0], {}});
    }

    // The terminal sends Ctrl+C to the runs too, but a batch started by a script or a service
    // may be the only one told. SIGTERM, not SIGINT: a run that had Ctrl+C already would take
    // a second SIGINT as the order to end at once, leaving its temporary file behind.
    void StopRunning() {
        for (tChild& c : running_) {
            if (c.stopped) continue;
            kill(c.pid, SIGTERM);
            c.stopped = true;
        }
    }

    // Waits until at least one child has closed its stderr, then collects it; a signal ends
    // the wait too.
    void Wait() {
        std::vector<pollfd> fds;
        for (const tChild& c : running_) fds.push_back({c.errFd, POLLIN, 0});
        const int wake = CancelWakeFd();
        if (wake >= 0) fds.push_back({wake, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) return;
            throw tCliFailure{std::string("waiting for the photos' runs: ") + std::strerror(errno)};
        }
        if (wake >= 0 && fds.back().revents) {
            char buffer[64];
            while (read(wake, buffer, sizeof buffer) > 0) {}
        }
        for (size_t i = running_.size(); i-- > 0;) {
            if (!fds[i].revents) continue;
            tChild& c = running_[i];
            char buffer[4096];
            const ssize_t n = read(c.errFd, buffer, sizeof buffer);
            if (n > 0) {
                if (c.error.size() < 65536) c.error.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            close(c.errFd);
            Finish(c);
            running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    void Finish(const tChild& c) {
        int wstatus = 0;
        while (waitpid(c.pid, &wstatus, 0) < 0 && errno == EINTR) {}
        const tPhoto& p = photos_[c.photo];
        std::string message = c.error;
        if (!message.empty() && message.back() != '\n') message += '\n';
        if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) {
            std::cerr << message;
            std::cout << p.output << std::endl;
            Progress(p.input + " -> " + p.output);
            return;
        }
        if (CancelRequested() && StoppedBySignal(wstatus)) {
            if (message.empty()) message = "lumenade-cli: " + p.input + ": cancelled\n";
            std::cerr << message << std::flush;
            ++cancelled_;
            Progress(p.input + ": cancelled");
            return;
        }
        if (WIFSIGNALED(wstatus))
            message += "lumenade-cli: " + p.input + ": its run ended by signal " +
                       std::to_string(WTERMSIG(wstatus)) + " (" + strsignal(WTERMSIG(wstatus)) +
                       ")\n";
        else if (message.empty())
            message = "lumenade-cli: " + p.input + ": its run ended with status " +
                      std::to_string(WEXITSTATUS(wstatus)) + "\n";
        Fail(c.photo, message);
    }
};

} // namespace

int CoreCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int RunBatch(const tCliOptions& o) {
    if (o.preset.empty() || o.outDir.empty() || o.args.empty())
        throw tUsageError{"batch needs --preset, --out and at least one INPUT"};
    // A preset that does not load fails the whole batch at once, not once per photo.
    tPresetFile preset;
    if (const int result = preset.LoadFromFile(o.preset); result != prOk)
        throw tCliFailure{PresetResultMessage(result, o.preset)};
    std::error_code ec;
    if (!fs::is_directory(o.outDir, ec)) throw tCliFailure{"Not a folder: " + o.outDir};

    // Without --seed the clock chose the generator's state: that is the first photo's seed.
    const uint32_t first = o.seed ? *o.seed : RandomState();
    std::vector<tPhoto> photos;
    for (size_t k = 0; k < o.args.size(); ++k) {
        const std::string& input = o.args[k];
        photos.push_back({input,
                          (fs::path(o.outDir) / fs::path(input).stem()).string() + "." + o.format,
                          first + static_cast<uint32_t>(k)});
    }
    const int jobs =
        std::min<int>(o.jobs > 0 ? o.jobs : CoreCount(), static_cast<int>(photos.size()));
    // A finished photo's run is reported even when the reader of stdout has gone.
    std::signal(SIGPIPE, SIG_IGN);
    return tBatch(o, std::move(photos), jobs).Run();
}

} // namespace lmd::cli
