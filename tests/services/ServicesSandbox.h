// A throw-away home for the services tests: the XDG folders, TMPDIR, HOME and the application
// folder all point below one temporary folder, so no test touches the real home.
#pragma once

#include "services/Settings.h"
#include "services/uFolders.h"
#include "services/uMRU.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace lmd::test {

class ServicesTest : public ::testing::Test {
protected:
    std::string root; // with "/"
    std::string app;  // the application folder, with "/"

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "lmd-services-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        app = root + "app/";
        std::filesystem::create_directories(app);
        std::filesystem::create_directories(root + "tmp");
        std::filesystem::create_directories(root + "home");
        std::filesystem::create_directories(root + "run");
        std::filesystem::permissions(root + "run", std::filesystem::perms::owner_all);
        SetEnv("XDG_DATA_HOME", root + "xdg-data");
        SetEnv("XDG_STATE_HOME", root + "xdg-state");
        SetEnv("TMPDIR", root + "tmp");
        SetEnv("XDG_RUNTIME_DIR", root + "run");
        SetEnv("HOME", root + "home");
        SetAppFolderOverride(app);
        // Fresh process-wide values, as at program start.
        MainSettings() = tMainSettings{};
        DisplayFontValues() = tFontValues{};
        MRUInit(8);
        // The sandbox may lie on a RAM disk (tmpfs /tmp); drive types are tested on their own.
        SetMRUDriveTypeSource([](const std::string&) { return tDriveType::Fixed; });
    }

    void TearDown() override {
        SetMRUDriveTypeSource({});
        MRUInit(8);
        SetAppFolderOverride("");
        for (const auto& [name, value] : savedEnv_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void SetEnv(const std::string& name, const std::string& value) {
        Remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void UnsetEnv(const std::string& name) {
        Remember(name);
        unsetenv(name.c_str());
    }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

private:
    std::map<std::string, std::optional<std::string>> savedEnv_;

    void Remember(const std::string& name) {
        if (savedEnv_.count(name)) return;
        const char* value = std::getenv(name.c_str());
        savedEnv_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
};

} // namespace lmd::test
