/*
 * Tests the store of accepted release serials, kept in a file between runs. Open reads the file at
 * a path, Accept records a serial for a channel under each given key, and Highest returns the
 * highest record for a channel among the given keys, or null. The tests cover what a second object
 * reads back, the rights of the folder that is made, and files that cannot be read.
 */
#include "cli/manifest/ReleaseSerials.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/MinisignTool.h"
#include "tests/support/TempFolder.h"

namespace {

class ReleaseSerialsTest : public testing::Test {
protected:
    // Declared before path_, which is built from it. The folders state and zel-fwupdate do not
    // exist yet, so the store has to make them itself.
    testsupport::TempFolder folder_{"zel_serials"};
    const std::string path_ = (folder_.Path() / "state" / "zel-fwupdate" / "accepted.json").string();
};

TEST_F(ReleaseSerialsTest, AnAcceptedSerialIsRememberedByTheNextRunPerChannelAndKey) {
    {
        // The block ends this object before the next one opens the same path, so what is found
        // afterwards can only come from the file.
        ReleaseSerials serials;
        ASSERT_EQ(serials.Open(path_), "");
        EXPECT_EQ(serials.Highest("studio", {"A"}), nullptr);
        EXPECT_EQ(serials.Accept("studio", {"A", "B"}, 42, "2026-12-01T10:00:00.000Z"), "");
        EXPECT_EQ(serials.Accept("studio", {"A"}, 42, "2026-12-02T10:00:00.000Z"),
                  "");  // same: first day kept
        EXPECT_EQ(serials.Accept("studio", {"B"}, 43, "2026-12-03T10:00:00.000Z"), "");
        EXPECT_EQ(serials.Accept("studio", {"A"}, 40, "2026-12-04T10:00:00.000Z"), "");  // lower: not kept
    }
    ReleaseSerials again;
    ASSERT_EQ(again.Open(path_), "");
    const AcceptedRelease* a = again.Highest("studio", {"A"});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->serial, 42u);
    EXPECT_EQ(a->accepted, "2026-12-01T10:00:00.000Z");
    // A release signed by A and B is as old as the newer of their records.
    EXPECT_EQ(again.Highest("studio", {"A", "B"})->serial, 43u);
    // Channel and key must both fit: "lab" has no record under A or B, and key C has none in
    // "studio".
    EXPECT_EQ(again.Highest("lab", {"A", "B"}), nullptr);
    EXPECT_EQ(again.Highest("studio", {"C"}), nullptr);
}

TEST_F(ReleaseSerialsTest, TheFolderItMakesIsTheUsersAlone) {
    ReleaseSerials serials;
    ASSERT_EQ(serials.Open(path_), "");
    struct stat info {};
    ASSERT_EQ(stat(std::filesystem::path(path_).parent_path().c_str(), &info), 0);
    // The mask removes the file type bits. What is left must be 0700, so group and others have no
    // rights; Open alone has made the folder, as nothing was accepted.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ReleaseSerialsTest, AFileItCannotReadIsRefusedAndKept) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    // In turn: a record without key, serial and date, a text that is not JSON, an object without
    // releases, and a negative serial.
    for (const std::string text : {"{\"releases\": [{\"channel\": \"studio\"}]}", "not json", "{}",
                                   "{\"releases\": [{\"channel\": \"s\", \"key\": \"A\", \"serial\": -1, "
                                   "\"accepted\": \"x\"}]}"}) {
        minisigntool::WriteFile(path_, text);
        ReleaseSerials serials;
        EXPECT_NE(serials.Open(path_).find("cannot be read as this program wrote it"), std::string::npos)
            << text;
        // The file must keep its bytes. If it were replaced by an empty store, the accepted
        // serials would be lost and an older release could no longer be told from a new one.
        EXPECT_EQ(minisigntool::ReadFile(path_), text);
    }
}

}  // namespace
