/*
 * Checks which folder a program's settings and log go to, depending on where the program lies,
 * whether that folder can be written, and what HOME and the XDG variables hold. The tests arrange
 * these conditions with scoped objects and then ask OwnFilesFolder, so those objects have to stay
 * alive up to the last expectation. Since the call also creates the folder it names, the tests
 * look at the disk as well as at the returned path.
 */
#include "platform/OwnFilesFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/app/TempFolder.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/ScopedVariable.h"

namespace {

namespace fs = std::filesystem;
using platform::OwnFileKind;
using platform::OwnFilesFolder;
using testing_support::ProgramIn;
using testing_support::TempFolder;
using testsupport::ReadOnlyFolder;
using testsupport::ScopedVariable;

// A program folder, and a home folder of the test's own.
class OwnFilesFolderTest : public testing::Test {
protected:
    // The members hold just the paths; both folders have to exist before a test body uses them.
    void SetUp() override {
        fs::create_directories(program_folder_);
        fs::create_directories(home_);
    }

    // Reduced to the mode bits so that it can be compared as a whole: owner_all is 0700, and any
    // bit for group or others makes the comparison fail.
    static fs::perms PermissionsOf(const fs::path& folder) {
        return fs::status(folder).permissions() & fs::perms::mask;
    }

    // Must stay the first member: the two paths are built from it and the HOME value from home_.
    // Destruction runs the other way round, so the folder outlives the variable that points into
    // it.
    TempFolder temp_;
    const fs::path program_folder_ = temp_.Path() / "bin";
    const fs::path home_ = temp_.Path() / "home";
    const ScopedVariable home_variable_{"HOME", home_.string()};
};

TEST_F(OwnFilesFolderTest, AWritableProgramFolderKeepsEveryFileBesideTheProgram) {
    const ProgramIn program(program_folder_);
    // Offers a usable config folder on purpose: the program folder must still win, and the offered
    // one must not even be created.
    const ScopedVariable config("XDG_CONFIG_HOME", (temp_.Path() / "config").string());

    EXPECT_EQ(OwnFilesFolder(OwnFileKind::kSettings), program_folder_.string());
    EXPECT_EQ(OwnFilesFolder(OwnFileKind::kLog), program_folder_.string());
    EXPECT_FALSE(fs::exists(temp_.Path() / "config"));
    EXPECT_FALSE(fs::exists(home_ / ".local"));
}

TEST_F(OwnFilesFolderTest, AReadOnlyProgramFolderSendsEachKindToItsXdgFolderMadeForTheUserAlone) {
    const ProgramIn program(program_folder_, "ZelFirmwareUpdate2");
    const ReadOnlyFolder read_only(program_folder_);
    // Neither level exists yet, so the call has to create the parent as well.
    const fs::path config = temp_.Path() / "config" / "deeper";
    const fs::path state = temp_.Path() / "state";
    const ScopedVariable config_variable("XDG_CONFIG_HOME", config.string());
    const ScopedVariable state_variable("XDG_STATE_HOME", state.string());

    EXPECT_EQ(OwnFilesFolder(OwnFileKind::kSettings), (config / "ZelFirmwareUpdate2").string());
    EXPECT_EQ(OwnFilesFolder(OwnFileKind::kLog), (state / "ZelFirmwareUpdate2").string());
    EXPECT_EQ(PermissionsOf(config / "ZelFirmwareUpdate2"), fs::perms::owner_all);
    // The parent made on the way is as private as the program's own folder.
    EXPECT_EQ(PermissionsOf(config), fs::perms::owner_all);
    EXPECT_EQ(PermissionsOf(state / "ZelFirmwareUpdate2"), fs::perms::owner_all);
    // Asked again, the folders are there and the answer is the same.
    EXPECT_EQ(OwnFilesFolder(OwnFileKind::kLog), (state / "ZelFirmwareUpdate2").string());
}

TEST_F(OwnFilesFolderTest, WithoutUsableXdgVariablesTheFoldersAreBelowHome) {
    const ProgramIn program(program_folder_, "zel-fwupdate");
    const ReadOnlyFolder read_only(program_folder_);
    // All three values must lead to the same defaults below the home folder.
    const struct {
        const char* label;
        std::optional<std::string> value;
    } cases[] = {{"unset", std::nullopt}, {"empty", ""}, {"relative", "relative/folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScopedVariable config("XDG_CONFIG_HOME", c.value);
        const ScopedVariable state("XDG_STATE_HOME", c.value);
        EXPECT_EQ(OwnFilesFolder(OwnFileKind::kSettings), (home_ / ".config" / "zel-fwupdate").string());
        EXPECT_EQ(OwnFilesFolder(OwnFileKind::kLog), (home_ / ".local" / "state" / "zel-fwupdate").string());
        // The folders stay in place between rounds, so the first round creates them and the later
        // ones find them there.
        EXPECT_TRUE(fs::is_directory(home_ / ".local" / "state" / "zel-fwupdate"));
    }
    // Looked up from the working directory, where a relative value taken literally would have left
    // a folder.
    EXPECT_FALSE(fs::exists("relative"));
}

// The place alone decides here: unlike in the tests above, the folder is not made read-only, and
// the log still has to go to the state folder.
TEST_F(OwnFilesFolderTest, TheInstalledProgramFolderIsNeverWrittenEvenWhenItCouldBe) {
    ASSERT_TRUE(fs::is_directory(platform::InstalledProgramFolder()));
    const ProgramIn program(platform::InstalledProgramFolder(), "zel-fwupdate");
    const fs::path state = temp_.Path() / "state";
    const ScopedVariable state_variable("XDG_STATE_HOME", state.string());

    EXPECT_EQ(OwnFilesFolder(OwnFileKind::kLog), (state / "zel-fwupdate").string());
}

}  // namespace
