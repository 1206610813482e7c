#include "Files.h"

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
    const int err = errno;
    std::fclose(f);
    if (failed) throw std::runtime_error(FileErrorText("Cannot read", path, err));
    return bytes;
}

tFileBytes ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes) {
    // Non-blocking, so that a named pipe without a writer does not hang the open; the flag
    // changes nothing for the regular files that are read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error(FileErrorText("Cannot open", path, errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) throw std::runtime_error(FileErrorText("Cannot read", path, errno));
    if (S_ISDIR(st.st_mode))
        throw std::runtime_error("Cannot read " + path.string() + ": a folder");
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("Cannot read " + path.string() + ": not a regular file");
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes)
        throw std::runtime_error("Cannot read " + path.string() + ": file too large (" +
                                 std::to_string(st.st_size) + " bytes)");
    // One byte more than the length, so that the end of the file is seen without another
    // call; a file that grows while it is read is read up to that byte.
    const size_t capacity = static_cast<size_t>(st.st_size) + 1;
    tFileBytes f;
    f.Data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    while (f.Size < capacity) {
        const ssize_t n = read(fd, f.Data.get() + f.Size, capacity - f.Size);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(FileErrorText("Cannot read", path, errno));
        }
        f.Size += static_cast<size_t>(n);
    }
    return f;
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
    ok = (std::fclose(file_) == 0) && ok;
    if (!ok && err == 0) err = errno;
    file_ = nullptr;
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
