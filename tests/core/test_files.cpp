/*
 * Tests the atomic file helpers on real files. A committed write replaces the target. An abandoned
 * or failed write leaves the old contents in place and adds no entry to the folder. Read and write
 * errors throw runtime_error. Each test works in its own folder under the temp directory, which
 * TearDown removes with everything in it.
 */
#include "foundation/Files.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lmd;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id in the folder name keeps separate test processes apart; tests in one
        // process reuse the name, so SetUp relies on TearDown having removed it.
        dir = fs::temp_directory_path() / ("lmd_files_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Counts every entry in the folder; a count of 1 after a write shows no temporary file was
    // left beside the target.
    size_t Entries() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

} // namespace

TEST_F(AtomicFileTest, CommitReplacesTheTarget) {
    const fs::path target = dir / "a.txt";
    std::ofstream(target) << "old";
    WriteFileAtomic(target, "new contents");
    EXPECT_EQ(ReadFileBytes(target), "new contents");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, AbandonedOrFailedWritesLeaveTheTargetAlone) {
    const fs::path target = dir / "a.txt";
    std::ofstream(target) << "old";
    {
        // The object goes out of scope after Write with no commit, so the partial bytes must never
        // reach the target.
        tAtomicFile file(target);
        file.Write("partial", 7);
    } // no commit
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(Entries(), 1u);
    {
        // While this limit is in scope, the 100000-byte write throws, which tests the failure path
        // rather than the abandon path.
        test::FileSizeLimit limit(100);
        const std::string big(100000, 'x');
        EXPECT_THROW(WriteFileAtomic(target, big), std::runtime_error);
    }
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, ErrorsNameTheFile) {
    try {
        ReadFileBytes(dir / "missing.bin");
        FAIL();
    } catch (const std::runtime_error& e) {
        // The message must contain the file name, not just a generic error.
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
    }
    EXPECT_THROW(WriteFileAtomic(dir / "no" / "such" / "folder.txt", "x"), std::runtime_error);
}
