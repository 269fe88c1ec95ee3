/*
 * Feeds the manifest shown in docs/manifest.md to the real parser and checks the values that come
 * out. The document is cut into its json blocks, and a block with a format key is parsed as if it
 * lay in /srv/fw.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/manifest/Manifest.h"

namespace {

// The ```json blocks of the document, in order.
std::vector<std::string> JsonBlocks(const std::string& doc) {
    const std::string open = "```json\n";
    const std::string close = "\n```";
    std::vector<std::string> blocks;
    for (size_t start = doc.find(open); start != std::string::npos; start = doc.find(open, start)) {
        start += open.size();
        const size_t end = doc.find(close, start);
        // A block that is never closed ends the search, and the blocks before it are kept.
        if (end == std::string::npos) {
            break;
        }
        blocks.push_back(doc.substr(start, end - start));
        start = end;
    }
    return blocks;
}

TEST(ManifestDocTest, TheDocumentsManifestIsReadAsItSays) {
    std::ifstream file(std::string(ZEL_SOURCE_DIR) + "/docs/manifest.md");
    std::stringstream doc;
    doc << file.rdbuf();
    int manifests = 0;
    for (const std::string& block : JsonBlocks(doc.str())) {
        if (block.find("\"format\"") == std::string::npos) {
            continue;  // a plan's output, checked against the program by the process test
        }
        ++manifests;
        Manifest manifest;
        ASSERT_EQ(ParseManifest(block, "manifest.md", "/srv/fw", manifest), "");
        // Guards the indexing below.
        ASSERT_EQ(manifest.images.size(), 3u);
        // One byte for each part: 0x01020004 is 1.2.0.4.
        EXPECT_EQ(manifest.images[0].version, 0x01020004u);
        EXPECT_EQ(manifest.images[0].requiresAtLeast, 0x01020000u);
        EXPECT_EQ(manifest.images[1].deviceTypes, (std::vector<uint16_t>{1286}));
        EXPECT_EQ(manifest.images[2].path, "/srv/fpga/fpga.bin");
        EXPECT_TRUE(manifest.images[2].Fits(1300));
    }
    // Without this count, a document that lost its manifest would pass with nothing parsed.
    EXPECT_EQ(manifests, 1);
}

}  // namespace
