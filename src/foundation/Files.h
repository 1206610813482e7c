// File helpers: whole-file reads and writes that replace a file only when the new contents
// are completely on disk, so a failed write never destroys the old file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace lmd {

// Reads the whole file; throws std::runtime_error naming the file on failure.
std::string ReadFileBytes(const std::filesystem::path& path);

// A whole file in one buffer that is not cleared first (the read fills it).
struct tFileBytes {
    std::unique_ptr<uint8_t[]> Data;
    size_t Size = 0;
};

// Reads a regular file of at most maxBytes with as few calls as its length allows. Devices,
// pipes, folders and longer files are refused before anything is read, with a one-line
// std::runtime_error naming the file; opening never waits for a pipe's writer.
tFileBytes ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes);

// A temporary file beside the target that replaces the target on Commit. Without Commit the
// temporary file is removed and the target stays as it was.
class tAtomicFile {
public:
    explicit tAtomicFile(const std::filesystem::path& target);
    ~tAtomicFile();
    tAtomicFile(const tAtomicFile&) = delete;
    tAtomicFile& operator=(const tAtomicFile&) = delete;

    std::FILE* Stream() { return file_; }
    void Write(const void* data, size_t size);
    // Flushes, syncs and renames over the target; throws std::runtime_error on failure.
    void Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
};

void WriteFileAtomic(const std::filesystem::path& target, const std::string& bytes);

// "Cannot write <file>: <reason>" style message for errno.
std::string FileErrorText(const char* what, const std::filesystem::path& path, int err);

} // namespace lmd
