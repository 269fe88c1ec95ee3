/*
 * Checks file lookup with wildcards on real files in a temporary folder, and path rewriting on
 * plain strings that need not exist on disk. ProgramIn sets the program's folder and name, which
 * the relative paths and the default file name are built from, so it has to be in place before
 * those calls.
 */
#include "frontend/FileHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/TempFolder.h"

namespace {

using testing_support::ProgramIn;
using testing_support::TempFolder;
using testing_support::WriteAll;

TEST(FileHelpersTest, FileExistsTakesTheFirstMatchAndRefusesFolders) {
    TempFolder folder;
    // Sorts before both files, so a pattern that matches everything meets the folder first.
    std::filesystem::create_directories(folder.Path() / "a_folder");
    WriteAll(folder.File("b_image.bin"), "x");
    // Read as a character class, this name would match fw1.bin, which is not created here.
    WriteAll(folder.File("fw[1].bin"), "x");

    EXPECT_TRUE(FileExists(folder.File("b_image.bin")));
    EXPECT_FALSE(FileExists(folder.File("missing.bin")));
    EXPECT_FALSE(FileExists(folder.File("a_folder")));
    EXPECT_FALSE(FileExists(""));
    // Brackets are no wildcards: the file of that very name is found.
    EXPECT_TRUE(FileExists(folder.File("fw[1].bin")));
    EXPECT_TRUE(FileExists(folder.File("b_*.bin")));
    EXPECT_TRUE(FileExists(folder.File("b_image.bi?")));
    // The first match in name order is the folder.
    EXPECT_FALSE(FileExists(folder.File("*")));

    // Masked because a folder may carry further attribute bits; the plain file below is compared
    // as a whole.
    EXPECT_EQ(GetFileAttributesOf(folder.File("a_folder")) & kFileAttributeDirectory,
              kFileAttributeDirectory);
    EXPECT_EQ(GetFileAttributesOf(folder.File("b_image.bin")), kFileAttributeNormal);
    EXPECT_EQ(GetFileAttributesOf(folder.File("nothing*")), kInvalidFileAttributes);
}

TEST(FileHelpersTest, AddBackslashAndChangeExtension) {
    // An empty path stays empty, since adding a slash would turn it into the root folder.
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(AddBackslash("/opt/tools"), "/opt/tools/");
    EXPECT_EQ(AddBackslash("/opt/tools/"), "/opt/tools/");

    EXPECT_EQ(ChangeExtension("/opt/tools/Updater.exe", "log"), "/opt/tools/Updater.log");
    EXPECT_EQ(ChangeExtension("/opt/tools/Updater.exe", ".log"), "/opt/tools/Updater.log");
    EXPECT_EQ(ChangeExtension("/opt/tools/Updater", ".log"), "/opt/tools/Updater.log");
    // A dot counts only after the last slash, so the one in v1.2 is no extension and the new one
    // is appended.
    EXPECT_EQ(ChangeExtension("/opt/v1.2/Updater", ".log"), "/opt/v1.2/Updater.log");
    // An empty extension removes the last one together with its dot.
    EXPECT_EQ(ChangeExtension("/opt/tools/fw.tar.gz", ""), "/opt/tools/fw.tar");
    EXPECT_EQ(ChangeExtension("Updater.exe", "ini"), "Updater.ini");

    const ProgramIn program("/opt/tools", "ZelFirmwareUpdate2");
    // Without a path the program's own path is taken.
    EXPECT_EQ(ChangeExtension(std::nullopt, ".log"), "/opt/tools/ZelFirmwareUpdate2.log");
}

TEST(FileHelpersTest, PathsInsideTheProgramFolderBecomeRelativeWithTheirCase) {
    const ProgramIn program("/opt/Tools", "ZelFirmwareUpdate2");
    // The match respects case and ends at a folder boundary: /opt/tools and /opt/Tools2 are both
    // outside /opt/Tools, and the folder itself stays as it is.
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/opt/Tools/Images/ARM_V2.BIN", "./Images/ARM_V2.BIN"},
        {"/opt/Tools/bios.bin", "./bios.bin"},
        {"/opt/Tools2/bios.bin", "/opt/Tools2/bios.bin"},
        {"/opt/tools/Bios.bin", "/opt/tools/Bios.bin"},
        {"/srv/FW/Bios.bin", "/srv/FW/Bios.bin"},
        {"/opt/Tools", "/opt/Tools"},
        {"", ""},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(MakeRelativePath(entry.path), entry.shown) << entry.path;
    }
    EXPECT_EQ(ResolveProgramRelativePath("./Images/ARM_V2.BIN"), "/opt/Tools/Images/ARM_V2.BIN");
    EXPECT_EQ(ResolveProgramRelativePath("/srv/FW/Bios.bin"), "/srv/FW/Bios.bin");
    // Only a leading "./" ties a path to the program folder; other relative paths pass through
    // unchanged.
    EXPECT_EQ(ResolveProgramRelativePath("images/x.bin"), "images/x.bin");
}

}  // namespace
