/*
 * Reads whole files, and writes files so that the target is either left as it was or replaced at
 * once. Bytes go to a new temporary file beside the target, which Commit flushes, syncs to disk
 * and renames over it. Until Commit succeeds, the destructor closes and deletes the temporary
 * file, so a failed or abandoned write leaves only the old target.
 */
#include "uFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace lmd {

std::string FileErrorText(const char* what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error(FileErrorText("Cannot open", path, errno));
    std::string bytes;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    // Taken before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    if (failed) throw std::runtime_error(FileErrorText("Cannot read", path, err));
    return bytes;
}

tAtomicFile::tAtomicFile(const std::filesystem::path& target) : target_(target) {
    // A fresh name beside the target, created exclusively with the usual permissions (the
    // umask applies), so the renamed file looks like any other file the user writes.
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp%d.%u", static_cast<int>(getpid()),
                      counter.fetch_add(1) + static_cast<unsigned>(attempt) * 7919u);
        temp_ = target.string() + suffix;
        fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash tries another name, up to 100 times; any other failure stops at once
        // and is reported.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw std::runtime_error(FileErrorText("Cannot write", target, errno));
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int err = errno;
        close(fd);
        unlink(temp_.c_str());
        throw std::runtime_error(FileErrorText("Cannot write", target, err));
    }
}

tAtomicFile::~tAtomicFile() {
    if (file_) {
        std::fclose(file_);
        unlink(temp_.c_str());
    }
}

void tAtomicFile::Write(const void* data, size_t size) {
    if (size && std::fwrite(data, 1, size, file_) != size)
        throw std::runtime_error(FileErrorText("Cannot write", target_, errno));
}

void tAtomicFile::Commit() {
    bool ok = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    int err = errno;
    // The file is closed even when flushing failed. file_ is cleared so the destructor does not
    // close it again.
    ok = (std::fclose(file_) == 0) && ok;
    if (!ok && err == 0) err = errno;
    file_ = nullptr;
    // Renames only after a successful flush, sync and close. On any failure the temporary file is
    // removed and the target is untouched.
    if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp_.c_str());
        throw std::runtime_error(FileErrorText("Cannot write", target_, err));
    }
}

void WriteFileAtomic(const std::filesystem::path& target, const std::string& bytes) {
    tAtomicFile file(target);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

} // namespace lmd
