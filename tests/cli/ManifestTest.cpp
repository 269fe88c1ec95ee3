/*
 * Tests how a manifest is read, without any device. One group hands text straight to ParseManifest
 * and checks the images it yields or the refusal, which names the JSON path of the fault. The
 * other writes manifest and images to a temporary folder and goes on through ReadManifest and
 * ReadManifestFiles to the hash of each file. The three functions answer alike: an empty text
 * means accepted, any other is the refusal to show.
 */
#include "cli/manifest/Manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/manifest/ManifestFiles.h"
#include "tests/support/TempFolder.h"

namespace {

// The numbers the parser stores for the slot names ARM and FPGA.
constexpr int32_t kArmSlot = 1;
constexpr int32_t kFpgaSlot = 3;
// SHA-256 of "abc".
const std::string kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Name and folder are fixed: refusals begin with "fleet.json: ", and arm.bin becomes
// /srv/images/arm.bin. Nothing has to exist there, since parsing works on the text alone.
std::string Parse(const std::string& text, Manifest& manifest) {
    return ParseManifest(text, "fleet.json", "/srv/images", manifest);
}

// Wraps one entry, or several in one comma-separated text, into a manifest. The text before the
// entries is 25 bytes long, which counts in the byte positions expected further down.
std::string Image(const std::string& fields) {
    return R"({"format": 1, "images": [)" + fields + "]}";
}

// An entry without its closing brace, so that a test can add fields before it closes the object.
// It has to stay below kAbcSha256, because strings at this level are built in the order of their
// definitions.
const std::string kArm =
    R"({"slot": "ARM", "file": "arm.bin", "sha256": ")" + kAbcSha256 + R"(", "version": "1.2.0.4")";

TEST(ManifestTest, ReadsEveryFieldOfAnImage) {
    Manifest manifest;
    // The first image gives its version as text and its minimum as a number, the second its
    // version as a number. The field note is unknown to the parser and must not disturb it.
    ASSERT_EQ(
        Parse(
            Image(
                kArm +
                R"(, "device_types": [1285, 1286], "requires_at_least": 16908288, "note": "more fields may follow"},
        {"slot": "FPGA", "file": "../fpga/fpga.bin", "sha256": ")" +
                std::string(64, 'A') + R"(", "version": 16777221})"),
            manifest),
        "");
    ASSERT_EQ(manifest.images.size(), 2u);
    const ManifestImage& arm = manifest.images[0];
    EXPECT_EQ(arm.slot, kArmSlot);
    EXPECT_EQ(arm.path, "/srv/images/arm.bin");
    EXPECT_EQ(arm.version, 0x01020004u);
    EXPECT_EQ(arm.deviceTypes, (std::vector<uint16_t>{1285, 1286}));
    EXPECT_TRUE(arm.hasMinimum);
    EXPECT_EQ(arm.requiresAtLeast, 0x01020000u);
    EXPECT_TRUE(arm.Fits(1286));
    EXPECT_FALSE(arm.Fits(1300));
    const ManifestImage& fpga = manifest.images[1];
    EXPECT_EQ(fpga.slot, kFpgaSlot);
    // The step up is resolved against the manifest's folder: /srv/images/../fpga becomes
    // /srv/fpga.
    EXPECT_EQ(fpga.path, "/srv/fpga/fpga.bin");
    EXPECT_EQ(fpga.sha256, std::string(64, 'a'));  // hex in any case, kept in lower case
    EXPECT_EQ(fpga.version, 16777221u);
    EXPECT_FALSE(fpga.hasMinimum);
    EXPECT_TRUE(fpga.Fits(1300));  // no device_types: any
    // The entry's place is kept with the image, so that a fault found later, when the file is
    // read, can still be reported with its JSON path.
    EXPECT_EQ(fpga.where, "$.images[1]");
}

struct Refusal {
    const char* what;
    std::string text;
    std::string message;  // the whole refusal after "fleet.json: "
};

TEST(ManifestTest, EveryFaultIsRefusedWithItsJsonPath) {
    const std::string sha = kAbcSha256;
    // A complete entry for type 1285, used twice for one conflict and next to an entry without
    // types for two others.
    const std::string arm_1285 = R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha +
                                 R"(", "version": "1.2.0.4", "device_types": [1285]})";
    // The cases go from the whole text inward to single fields, then to conflicts between two
    // entries. An entry with several faults is refused for one of them: {"file": "a.bin"} also
    // lacks its hash and version, but the slot is named. The numbers that are too large are the
    // first beyond the range: 4294967296 is one more than 32 bits hold, 65536 one more than 16
    // bits. An empty device_types list counts like a missing one, so it fits every device.
    const std::vector<Refusal> refusals = {
        {"no JSON", "{\"format\": 1,", "$: not JSON: "},
        {"no object", "[1]", "$: not a JSON object with \"format\" and \"images\""},
        {"no format", R"({"images": []})", "$.format: missing (this program reads format 1)"},
        {"unknown format", R"({"format": 2, "images": []})",
         "$.format: format 2 is not known (this program reads format 1)"},
        {"format as text", R"({"format": "1", "images": []})",
         "$.format: format \"1\" is not known (this program reads format 1)"},
        {"no images", R"({"format": 1})", "$.images: missing (the list of images)"},
        {"empty images", R"({"format": 1, "images": []})", "$.images: not a list of at least one image"},
        {"image no object", Image("3"), "$.images[0]: not an object with slot, file, sha256 and version"},
        {"no slot", Image(R"({"file": "a.bin"})"), "$.images[0].slot: missing (BIOS, ARM, DSP or FPGA)"},
        {"unknown slot",
         Image(R"({"slot": "MIB", "file": "a.bin", "sha256": ")" + sha + R"(", "version": 1})"),
         "$.images[0].slot: \"MIB\" is no slot: BIOS, ARM, DSP or FPGA"},
        {"slot in lower case", Image(R"({"slot": "arm"})"),
         "$.images[0].slot: \"arm\" is no slot: BIOS, ARM, DSP or FPGA"},
        {"no file", Image(R"({"slot": "ARM", "sha256": ")" + sha + R"(", "version": 1})"),
         "$.images[0].file: missing (the image file, relative to the manifest's folder)"},
        {"empty file", Image(R"({"slot": "ARM", "file": "", "sha256": ")" + sha + R"(", "version": 1})"),
         "$.images[0].file: not a text (the image file, relative to the manifest's folder)"},
        {"no sha256", Image(R"({"slot": "ARM", "file": "a.bin", "version": 1})"),
         "$.images[0].sha256: missing (the file's SHA-256 in hexadecimal)"},
        {"short sha256", Image(R"({"slot": "ARM", "file": "a.bin", "sha256": "abc", "version": 1})"),
         "$.images[0].sha256: not a SHA-256: 64 hexadecimal digits, as sha256sum prints them"},
        {"sha256 not hex",
         Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + std::string(64, 'g') +
               R"(", "version": 1})"),
         "$.images[0].sha256: not a SHA-256: 64 hexadecimal digits, as sha256sum prints them"},
        {"no version", Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha + R"("})"),
         "$.images[0].version: missing (the version the image installs, e.g. \"1.2.0.4\")"},
        {"bad version",
         Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha + R"(", "version": "1.2.0"})"),
         "$.images[0].version: not a version: give it as the tool prints it (\"1.2.0.4\") or as the device's "
         "number (16908292)"},
        {"negative version",
         Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha + R"(", "version": -1})"),
         "$.images[0].version: not a version"},
        {"version too large",
         Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha + R"(", "version": 4294967296})"),
         "$.images[0].version: not a version"},
        {"bad minimum",
         Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha +
               R"(", "version": 1, "requires_at_least": "x"})"),
         "$.images[0].requires_at_least: not a version"},
        {"types no list",
         Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha +
               R"(", "version": 1, "device_types": 1285})"),
         "$.images[0].device_types: not a list of device type numbers"},
        {"type too large",
         Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha +
               R"(", "version": 1, "device_types": [1285, 65536]})"),
         "$.images[0].device_types[1]: not a device type number from 0 to 65535"},
        {"type twice in a slot", Image(arm_1285 + ", " + arm_1285),
         "$.images[1].device_types: type 1285 takes two ARM images ($.images[0] and $.images[1]): a device "
         "of that type would not know which is its own"},
        {"any type, then another",
         Image(R"({"slot": "ARM", "file": "a.bin", "sha256": ")" + sha + R"(", "version": 1}, )" + arm_1285),
         "$.images[1]: a second ARM image, but $.images[0] has no device_types and so fits every device: "
         "name the types of each ARM image"},
        {"a type, then any",
         Image(arm_1285 + R"(, {"slot": "ARM", "file": "a.bin", "sha256": ")" + sha +
               R"(", "version": 1, "device_types": []})"),
         "$.images[1].device_types: missing, so this ARM image would fit every device, but $.images[0] is a "
         "ARM image too"},
    };
    for (const Refusal& refusal : refusals) {
        Manifest manifest;
        const std::string message = Parse(refusal.text, manifest);
        // Compared as a prefix, so an expected message may stop early, as "$: not JSON: " does
        // before the parser's own words.
        EXPECT_EQ(message.rfind("fleet.json: " + refusal.message, 0), 0u) << refusal.what << ": " << message;
        // Holds too when the fault lies in the second entry: the good first image must not be left
        // behind.
        EXPECT_TRUE(manifest.images.empty()) << refusal.what;
    }
}

// A JSON error is placed as an editor shows it, by line and column (in characters), never by
// a byte offset.
TEST(ManifestTest, AJsonErrorIsPlacedByLineAndColumn) {
    EXPECT_EQ(LineAndColumn("", 0), "line 1, column 1");
    // Offset 4 is the letter d: one line break lies before it, and c is the first character of its
    // line.
    EXPECT_EQ(LineAndColumn("ab\ncd", 4), "line 2, column 2");
    // An offset right after a line break is already the start of the next line.
    EXPECT_EQ(LineAndColumn("ab\n", 3), "line 2, column 1");
    // The line break itself still belongs to the line it ends, here as its third character.
    EXPECT_EQ(LineAndColumn("ab\n", 2), "line 1, column 3");
    // The second letter takes two bytes, so the x at byte offset 4 is only the fourth character.
    EXPECT_EQ(LineAndColumn("\"\xc3\xa4\"x", 4), "line 1, column 4");
    // An offset beyond the text is held at its end, just behind the b.
    EXPECT_EQ(LineAndColumn("ab", 99), "line 1, column 3");
    Manifest manifest;
    const std::string message = Parse("{\n  \"format\": 1,\n  \"images\": [}\n", manifest);
    EXPECT_NE(message.find("not JSON: "), std::string::npos) << message;
    // The stray brace stands on the third line. The column is left open, so the test does not
    // depend on where exactly the parser stops.
    EXPECT_NE(message.find(" at line 3, column "), std::string::npos) << message;
    EXPECT_EQ(message.find("byte"), std::string::npos) << message;
}

TEST(ManifestTest, ImagesOfOneSlotForDifferentTypesAreNoAmbiguity) {
    Manifest manifest;
    // Both entries even name the same file. Only the types count, and no type is in both lists, so
    // each device finds at most one ARM image.
    EXPECT_EQ(
        Parse(Image(kArm + R"(, "device_types": [1285]}, )" + kArm + R"(, "device_types": [1286, 1300]})"),
              manifest),
        "");
    EXPECT_EQ(manifest.images.size(), 2u);
}

class ManifestFilesTest : public testing::Test {
protected:
    // Takes the same way as a real run: write, read and parse the manifest, then read the files
    // only if it was accepted. The first refusal is returned, and a refused manifest leaves images
    // as it was.
    std::string Read(const std::string& text, std::vector<PlannedImage>& images) {
        const std::string path = folder_.Write("fleet.json", text);
        Manifest manifest;
        std::string refusal = ReadManifest(path, manifest);
        return refusal.empty() ? ReadManifestFiles(manifest, images) : refusal;
    }

    // Each test gets its own folder. Manifest and images lie side by side in it, so the bare name
    // arm.bin in an entry is found.
    testsupport::TempFolder folder_{"zel_cli_manifest"};
};

TEST_F(ManifestFilesTest, EveryFileIsReadOnceAndMatchesItsSha256) {
    // The content is the very text whose hash kAbcSha256 holds, so the entry built from kArm
    // matches it.
    const std::string arm = folder_.Write("arm.bin", "abc");
    std::vector<PlannedImage> images;
    ASSERT_EQ(Read(Image(kArm + "}"), images), "");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].path, arm);
    EXPECT_EQ(images[0].sha256, kAbcSha256);
    EXPECT_EQ(images[0].slot, kArmSlot);
}

TEST_F(ManifestFilesTest, AFileThatIsNotTheManifestsIsRefusedWithItsJsonPath) {
    const std::string manifest = (folder_.Path() / "fleet.json").string();
    std::vector<PlannedImage> images;
    // The file has not been written yet, so the fault is placed at the file field and not at the
    // hash.
    EXPECT_EQ(Read(Image(kArm + "}"), images),
              manifest + ": $.images[0].file: file not found: " + (folder_.Path() / "arm.bin").string());
    // One letter differs from the expected content. The file is found now, and the refusal moves
    // on to the hash and shows both values.
    const std::string arm = folder_.Write("arm.bin", "abd");
    EXPECT_EQ(Read(Image(kArm + "}"), images),
              manifest + ": $.images[0].sha256: " + arm +
                  " has SHA-256 a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9, not " +
                  kAbcSha256 + " as the manifest says: nothing was sent");
    // Neither refused reading may leave an image that a caller could send.
    EXPECT_TRUE(images.empty());
    // An empty file has a wrong hash as well, but is reported as empty, which tells the reader
    // more.
    folder_.Write("arm.bin", "");
    EXPECT_EQ(Read(Image(kArm + "}"), images).rfind(manifest + ": $.images[0].file: empty image: ", 0), 0u);
}

// The manifest's own text is taken as written or refused, never guessed at.
TEST(ManifestTest, DuplicateKeysNulNamesAndAMinimumAboveTheImageAreRefusedAndTextIsEscaped) {
    // Begins with the quote that closes the file name. The texts below therefore stop inside that
    // name, as in "a.bin, and get their end from here.
    const std::string sha = R"(", "sha256": ")" + kAbcSha256 + R"(", "version": "1.2.0.4")";
    struct Case {
        const char* what;
        std::string text;
        std::string refusal;
    };
    const Case cases[] = {
        {"a key twice", Image(R"({"slot": "ARM", "slot": "DSP", "file": "a.bin)" + sha + "}"),
         "fleet.json: $.images[0]: the key \"slot\" is given twice in one object (byte 41): give it once"},
        {"a key twice, once escaped",
         Image(R"({"file": "a.bin", "slot": "ARM", "fil\u0065": "b.bin)" + sha + "}"),
         "fleet.json: $.images[0]: the key \"file\" is given twice in one object (byte 58): give it once"},
        {"the root's key twice", R"({"format": 1, "format": 1, "images": []})",
         "fleet.json: $: the key \"format\" is given twice in one object (byte 14): give it once"},
        {"a NUL in the name", Image(R"({"slot": "ARM", "file": "arm.bin\u0000x)" + sha + "}"),
         "fleet.json: $.images[0].file: the name holds a NUL character, which no file name can"},
        {"a control character in the slot", Image(R"({"slot": "A\u001b[2J", "file": "a.bin)" + sha + "}"),
         "fleet.json: $.images[0].slot: \"A\\x1B[2J\" is no slot: BIOS, ARM, DSP or FPGA"},
        {"a minimum above the version", Image(kArm + R"(, "requires_at_least": "1.2.0.5"})"),
         "fleet.json: $.images[0].requires_at_least: 1.2.0.5 is above the image's own version 1.2.0.4: only "
         "a "
         "device that already runs a newer one could take it"},
    };
    for (const Case& c : cases) {
        Manifest manifest;
        EXPECT_EQ(Parse(c.text, manifest), c.refusal) << c.what;
    }
    Manifest manifest;
    // The bound is inclusive: only a minimum above the image's own version is refused.
    EXPECT_EQ(Parse(Image(kArm + R"(, "requires_at_least": "1.2.0.4"})"), manifest), "")
        << "a minimum equal to the version";
    // The key slot appears three times here, but each time in another object, one of them inside a
    // list.
    EXPECT_EQ(
        Parse(Image(R"({"slot": "ARM", "x": {"slot": 1}, "y": [{"slot": 2}], "file": "a.bin)" + sha + "}"),
              manifest),
        "")
        << "equal keys in different objects";
}

TEST_F(ManifestFilesTest, AManifestIsBoundedAndTwoEntriesOfOneFileShareItsBytes) {
    const std::string path = folder_.Write("fleet.json", "");
    // Tests the limit of 1048576 bytes and one byte more.
    for (const int64_t bytes : {kMaxManifestBytes, kMaxManifestBytes + 1}) {
        // The file is grown with zero bytes, which are no JSON. At the limit itself the manifest
        // may thus be refused for another reason, and only the message about its size has to be
        // absent.
        std::filesystem::resize_file(path, static_cast<uintmax_t>(bytes));
        Manifest manifest;
        const std::string refusal = ReadManifest(path, manifest);
        if (bytes > kMaxManifestBytes) {
            EXPECT_EQ(refusal,
                      path + ": the manifest holds 1048577 bytes, more than a manifest may (1048576)");
        } else {
            EXPECT_EQ(refusal.find("more than a manifest may"), std::string::npos) << refusal;
        }
    }
    folder_.Write("arm.bin", "abc");
    // An entry for another slot that names the same arm.bin, with the same hash but its own
    // version.
    const std::string fpga =
        R"({"slot": "FPGA", "file": "arm.bin", "sha256": ")" + kAbcSha256 + R"(", "version": "1.0.0.5"})";
    std::vector<PlannedImage> images;
    ASSERT_EQ(Read(Image(kArm + "}, " + fpga), images), "");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].bytes, images[1].bytes) << "one copy of the file's bytes";
    EXPECT_EQ(images[1].slot, kFpgaSlot);
}

TEST_F(ManifestFilesTest, AManifestThatCannotBeReadIsRefused) {
    Manifest manifest;
    const std::string missing = (folder_.Path() / "none.json").string();
    EXPECT_EQ(ReadManifest(missing, manifest),
              missing + ": cannot read the manifest: No such file or directory");
    // A folder exists but holds no text to read, so it gets a reason of its own in place of the
    // system's message.
    EXPECT_EQ(ReadManifest(folder_.Path().string(), manifest),
              folder_.Path().string() + ": cannot read the manifest: not a regular file");
}

}  // namespace
