#include "update/FwImageFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class FwImageFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("fw_image_file_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    std::filesystem::path dir_;
};

TEST_F(FwImageFileTest, ReadsEveryByte) {
    std::vector<uint8_t> image(70000);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(0xFD + i % 3);
    }
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_TRUE(LoadFile(bytes, Write("image.bin", image)));
    EXPECT_EQ(bytes, image);
}

TEST_F(FwImageFileTest, EmptyFileGivesEmptyArray) {
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_TRUE(LoadFile(bytes, Write("empty.bin", {})));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(FwImageFileTest, MissingFileAndDirectoryFail) {
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(LoadFile(bytes, (dir_ / "missing.bin").string()));
    EXPECT_FALSE(LoadFile(bytes, dir_.string()));
    EXPECT_FALSE(LoadFile(bytes, ""));
}

}  // namespace
