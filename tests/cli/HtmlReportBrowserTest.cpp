/*
 * Runs an update against simulated devices, two of them set to fail, and opens the HTML report it
 * writes in a real headless chromium. The browser is started three times on the same page: for a
 * screenshot, for the loaded document tree and for a PDF. The report must exist before the first
 * of these, and the error output of the first two is searched for loading errors. Without chromium
 * the test is skipped, except under CI.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// Debian's chromium, or empty where it is not installed.
std::string Chromium() {
    // Without a PATH only /usr/bin is searched.
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin";
    // The bound is <= because start may equal the length, when PATH ends in ':'. For "/a:/b"
    // (length 5) the first colon is at 2 and start becomes 3; the next find gives npos, cut to 5
    // by min, so "/b" is taken, and start = 6 ends the loop.
    for (size_t start = 0; start <= dirs.size();) {
        const size_t colon = std::min(dirs.find(':', start), dirs.size());
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::filesystem::path candidate =
                std::filesystem::path(dirs.substr(start, colon - start)) / name;
            // The file must be executable for this user; one that merely exists is passed over and
            // the search goes on.
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate.string();
            }
        }
        start = colon + 1;
    }
    return {};
}

class HtmlReportBrowserTest : public UpdateProcessTest {
protected:
    // Runs headless chromium on the page with the arguments before its address.
    std::unique_ptr<ChildProcess> Browse(const std::string& chromium,
                                         const std::vector<std::string>& arguments, const std::string& page) {
        // The profile lies in the test's own folder, so a user's settings or a running browser
        // have no influence. Logging to stderr is what brings page errors into Errors(), where the
        // test looks for them; without it that search would find nothing and prove nothing.
        std::vector<std::string> all = {"--headless",
                                        "--no-sandbox",
                                        "--disable-gpu",
                                        "--no-first-run",
                                        "--disable-extensions",
                                        "--user-data-dir=" + (dir_ / "profile").string(),
                                        "--enable-logging=stderr",
                                        "--v=0"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.push_back("file://" + page);
        return std::make_unique<ChildProcess>(chromium, all);
    }
};

TEST_F(HtmlReportBrowserTest, TheReportShowsInARealBrowserWithItsTableAndTimeline) {
    const std::string chromium = Chromium();
    if (chromium.empty()) {
        // CI installs it (scripts/install-deps): there a missing browser is a failure.
        ASSERT_EQ(std::getenv("CI"), nullptr) << "chromium is not installed";
        GTEST_SKIP() << "chromium is not installed";
    }
    // Serial numbers with markup signs: the page must show them as text.
    const std::vector<int> ports = StartSim({"--devices", "6", "--flash-ms", "0", "--serial-no", "<i>&001",
                                             "--fail", "1:refuse=2", "--fail", "3:device-error"});
    ASSERT_EQ(ports.size(), 6u);
    std::vector<std::string> arguments = {"update",
                                          "--arm",
                                          MakeImage("arm.bin", 400),
                                          "--no-reboot",
                                          "--waves",
                                          "2,100%",
                                          "--max-failed",
                                          "1",
                                          "--retries",
                                          "1",
                                          "--retry-pause",
                                          "0",
                                          "--parallel",
                                          "2",
                                          "--report",
                                          (dir_ / "run.html").string(),
                                          "--log",
                                          Log()};
    // Each simulated device is a port of its own on the loopback address, passed as a separate
    // --host.
    for (const int port : ports) {
        arguments.push_back("--host");
        arguments.push_back("127.0.0.1:" + std::to_string(port));
    }
    auto cli = RunCli(arguments);
    // Exit code 1 is the expected end of a run with failed devices; the report must be written all
    // the same.
    ASSERT_EQ(cli->Wait(), 1) << cli->Errors();
    const std::string page = (dir_ / "run.html").string();
    const std::string html = ReadText(page);
    // The raw form must be absent and the escaped one present. The second check matters too: a
    // page that left the serial number out would pass the first.
    EXPECT_EQ(html.find("<i>&"), std::string::npos);
    EXPECT_NE(html.find("&lt;i&gt;&amp;001"), std::string::npos);

    const std::string screenshot = std::string(ZEL_SCREENSHOT_DIR) + "/html-report.png";
    // This folder is not the test's temporary one, so a picture from an earlier run may still be
    // there; left in place, it would satisfy the checks below even if chromium wrote nothing.
    std::filesystem::remove(screenshot);
    auto shot = Browse(chromium,
                       {"--window-size=1100,1400", "--hide-scrollbars", "--screenshot=" + screenshot}, page);
    ASSERT_EQ(shot->Wait(), 0) << shot->Errors();
    ASSERT_TRUE(std::filesystem::exists(screenshot)) << shot->Errors();
    // A PNG file starts with the byte 0x89 and the letters PNG. The escape ends before the P,
    // which is no hexadecimal digit.
    EXPECT_EQ(ReadText(screenshot).substr(0, 4), "\x89PNG");
    EXPECT_GT(std::filesystem::file_size(screenshot), 10000u);

    // Loaded without errors: nothing refused by the page's own policy, nothing missing.
    auto dom = Browse(chromium, {"--dump-dom"}, page);
    ASSERT_EQ(dom->Wait(), 0) << dom->Errors();
    for (const char* error : {"Refused to", "Failed to load", "net::ERR_", "Uncaught", "CONSOLE"}) {
        EXPECT_EQ(dom->Errors().find(error), std::string::npos) << dom->Errors();
        EXPECT_EQ(shot->Errors().find(error), std::string::npos) << shot->Errors();
    }
    const std::string& tree = dom->Output();
    EXPECT_NE(tree.find("<table class=\"devices\">"), std::string::npos) << tree;
    EXPECT_NE(tree.find("<table class=\"timeline\">"), std::string::npos);
    size_t tracks = 0;
    // Searching on from at + 1 steps past the match just counted; from at it would be found again
    // without end.
    for (size_t at = tree.find("<svg"); at != std::string::npos; at = tree.find("<svg", at + 1)) {
        ++tracks;
    }
    EXPECT_EQ(tracks, 6u) << "one timeline track per device";

    // It prints: A4 pages come out.
    const std::string pdf = (dir_ / "run.pdf").string();
    // The browser's own header and footer are turned off, which leaves only the report on the
    // pages.
    auto print = Browse(chromium, {"--no-pdf-header-footer", "--print-to-pdf=" + pdf}, page);
    ASSERT_EQ(print->Wait(), 0) << print->Errors();
    EXPECT_EQ(ReadText(pdf).substr(0, 5), "%PDF-");
    // A4 is 595.28 by 841.89 points; chromium rounds it to its pixels.
    const std::string printed = ReadText(pdf);
    // The texts stop in mid-number on purpose: the second matches 595 as well as 595.28. The
    // height is not checked.
    EXPECT_TRUE(printed.find("/MediaBox [0 0 594.9") != std::string::npos ||
                printed.find("/MediaBox [0 0 595") != std::string::npos)
        << "not printed on A4";
}

}  // namespace
}  // namespace clitest
