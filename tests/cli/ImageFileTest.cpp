/*
 * Checks the two steps by which an image file is taken: CheckImageFile looks at the file and
 * records it in a CheckedImage, and ReadCheckedImage later reads the bytes only if it is still the
 * same file. Both return an empty string on success and otherwise the refusal. The second test
 * changes the file between the two steps in several ways and expects the same refusal for each.
 */
#include "cli/request/ImageFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

constexpr int32_t kArmSlot = 1;

class ImageFileTest : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        return folder_.Write(name, bytes);
    }

    testsupport::TempFolder folder_{"zel_cli_image"};
    // A reference into folder_, so it must be declared after it: members are initialised in the
    // order of declaration.
    const std::filesystem::path& dir_ = folder_.Path();
};

TEST_F(ImageFileTest, ReadsTheCheckedBytesWithTheirSha256) {
    const std::string path = Write("arm.bin", "abc");
    CheckedImage checked;
    // The path goes in with a "/./" in the middle, and the planned image must come out with the
    // plain one.
    ASSERT_EQ(CheckImageFile(kArmSlot, (dir_ / "." / "arm.bin").string(), checked), "");
    PlannedImage image;
    ASSERT_EQ(ReadCheckedImage(checked, image), "");
    EXPECT_EQ(image.slot, kArmSlot);
    EXPECT_EQ(image.path, path);
    EXPECT_EQ(*image.bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(image.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// One way to change a file between its check and its reading; what names it in a failure message.
struct Change {
    const char* what;
    std::function<void(const std::string& path)> change;
};

TEST_F(ImageFileTest, AFileThatChangedAfterItsCheckIsRefused) {
    const std::vector<Change> changes = {
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "g"; }},
        {"cut short", [](const std::string& path) { std::filesystem::resize_file(path, 2); }},
        {"rewritten, same size",
         [](const std::string& path) {
             // The new content has the same six bytes in length, so the size cannot give the
             // change away and only the time can.
             const auto written = std::filesystem::last_write_time(path);
             std::ofstream(path, std::ios::trunc) << "fedcba";
             // The clock may not have moved between the two writes; an editor's save moves it.
             std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
         }},
        {"replaced by another file",
         [](const std::string& path) {
             // Name and size stay the same, but the rename puts a different file in the place of
             // the checked one.
             std::ofstream(path + ".new") << "abcdef";
             std::filesystem::rename(path + ".new", path);
         }},
        {"replaced by a FIFO",
         [](const std::string& path) {
             // Opening a FIFO for reading normally waits for a writer, and there is none here, so
             // a reader that simply opened the path would hang the test.
             std::filesystem::remove(path);
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         }},
    };
    for (const Change& change : changes) {
        const std::string path = Write("arm.bin", "abcdef");
        CheckedImage checked;
        ASSERT_EQ(CheckImageFile(kArmSlot, path, checked), "") << change.what;
        change.change(path);
        PlannedImage image;
        EXPECT_EQ(ReadCheckedImage(checked, image),
                  "--arm: " + path +
                      " changed after it was checked (its size, time or file "
                      "differ); nothing was sent, start again")
            << change.what;
        // A refused image must leave no bytes behind that a caller could go on to send.
        EXPECT_EQ(image.bytes, nullptr) << change.what;
        // Each case starts from a new regular file. A FIFO left here would make the next Write
        // wait for a reader.
        std::filesystem::remove(path);
    }
}

}  // namespace
