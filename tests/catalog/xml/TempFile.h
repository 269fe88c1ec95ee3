/*
 * Gives a test a scratch file whose path joins the gtest temp directory, suite name, test name and
 * suffix; it must be created while a test is running, since the names come from the current test
 * info, and two objects in one test need different suffixes.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// A file path unique to the running test, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::string& suffix) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = testing::TempDir() + "zel_" + info->test_suite_name() + "_" + info->name() + "_" + suffix;
        // Removes what an earlier run may have left behind when it ended without reaching the
        // destructor.
        std::remove(path_.c_str());
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }
    void Write(const std::string& content) const { std::ofstream(path_, std::ios::binary) << content; }
    std::string Read() const {
        std::ifstream file(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};
