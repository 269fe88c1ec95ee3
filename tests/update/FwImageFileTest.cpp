/*
 * Checks that loading a file replaces the old content of the array with exactly the bytes of the
 * file, and that a path without a readable file is reported as a failure.
 */
#include "update/FwImageFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

class FwImageFileTest : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return dir_.Write(name, bytes);
    }

    testsupport::TempFolder dir_{"fw_image_file"};
};

TEST_F(FwImageFileTest, ReadsEveryByte) {
    // More than 65536 bytes, so a size cut to 16 bits would show.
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
    EXPECT_FALSE(LoadFile(bytes, dir_.File("missing.bin")));
    // On Linux a directory can be opened for reading and fails only when it is read, so a
    // successful open is not enough.
    EXPECT_FALSE(LoadFile(bytes, dir_.Path().string()));
    EXPECT_FALSE(LoadFile(bytes, ""));
}

}  // namespace
