/*
 * Checks the report page as a string, without a browser: escaping, independence from other files,
 * print rules, the order of rows and the timeline's geometry. HtmlPage builds the page from the
 * run's results, a timeline whose devices are keyed by label, and pairs of texts. WantsHtml
 * decides by file name whether such a page is asked for.
 */
#include "cli/records/HtmlReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The serial number is made from the label's length, so "h:1" gets 005.000003 and labels of equal
// length share one. Tests that care about it set their own.
DeviceResult Result(const std::string& label, DeviceOutcome outcome, const std::string& reason = {}) {
    DeviceResult result;
    result.label = label;
    result.outcome = outcome;
    result.reason = reason;
    result.serialNo = "005.00000" + std::to_string(label.size());
    return result;
}

TEST(HtmlReportTest, TextFromADeviceOrAFileCannotBecomeMarkup) {
    RunReport report;
    report.results = {Result("h:1", DeviceOutcome::kFailed, "device said <script>alert(1)</script> & \"q\"")};
    report.results[0].serialNo = "<img src=x onerror=y>";
    RunTimeline timeline;
    // Markup comes in by three ways at once: a failure reason, a serial number and a file name.
    const std::string page = HtmlPage(report, timeline, {{"ARM image", "<b>arm'.bin"}});
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<b>arm"), std::string::npos);
    EXPECT_NE(page.find("device said &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;"),
              std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=y&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;arm&#39;.bin"), std::string::npos);
}

TEST(HtmlReportTest, ThePageNeedsNothingBesideItAndPrintsOnA4WithoutCuttingARow) {
    RunReport report;
    report.results = {Result("h:1", DeviceOutcome::kOk)};
    const std::string page = HtmlPage(report, {}, {});
    // Any of these would load or run something, so their absence keeps the page complete as a
    // single file.
    for (const char* outside : {"<script", "<link", "src=", "href=", "url(", "@import"}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
    // The page's policy forbids by default whatever it does not allow by name. The print rules
    // keep a row on one sheet and let the table head repeat on every sheet.
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.find("@page { size: A4;"), std::string::npos);
    EXPECT_NE(page.find("tr { break-inside: avoid;"), std::string::npos);
    EXPECT_NE(page.find("thead { display: table-header-group; }"), std::string::npos);
}

TEST(HtmlReportTest, FailedDevicesComeFirstAndTheTimelineKeepsTheRunOrder) {
    RunReport report;
    // The run order is a, b, c, d. The device table must show c (failed), d (unknown), b (not
    // run), a (ok), while the timeline keeps a, b, c.
    report.results = {Result("a:1", DeviceOutcome::kOk), Result("b:1", DeviceOutcome::kNotRun),
                      Result("c:1", DeviceOutcome::kFailed, "broke"), Result("d:1", DeviceOutcome::kUnknown)};
    RunTimeline timeline;
    timeline.seconds = 10;
    // Only a:1 has spans; devices without any still get their row in the timeline.
    timeline.devices["a:1"].spans = {{TimelinePhase::kWaiting, 0, 1}, {TimelinePhase::kUpload, 1, 6}};
    const std::string page = HtmlPage(report, timeline, {});
    const size_t devices = page.find("<table class=\"devices\">");
    const size_t track = page.find("<table class=\"timeline\">");
    ASSERT_NE(devices, std::string::npos);
    ASSERT_NE(track, std::string::npos);
    // The label must stand between '>' and '<', so it is an element's whole text and not part of a
    // longer one. Both tables hold the labels, so the search starts at the table that is meant.
    const auto row = [&page](const std::string& label, size_t from) {
        return page.find(">" + label + "<", from);
    };
    EXPECT_LT(row("c:1", devices), row("d:1", devices));
    EXPECT_LT(row("d:1", devices), row("b:1", devices));
    EXPECT_LT(row("b:1", devices), row("a:1", devices));
    EXPECT_LT(row("a:1", track), row("b:1", track));
    EXPECT_LT(row("b:1", track), row("c:1", track));
    // The upload from 1 s to 6 s of a 10 s run: from 100 to 600 of the track's 1000 units.
    EXPECT_NE(page.find("<rect class=\"p-upload\" x=\"100.00\" y=\"2\" width=\"500.00\""), std::string::npos);
}

TEST(HtmlReportTest, OnlyAnHtmlFileNameAsksForThePage) {
    EXPECT_TRUE(WantsHtml("run.html"));
    EXPECT_TRUE(WantsHtml("/tmp/x/run.html"));
    EXPECT_FALSE(WantsHtml("run.md"));
    // An ending alone is no file name, and in "run.html.md" only the last ending counts.
    EXPECT_FALSE(WantsHtml(".html"));
    EXPECT_FALSE(WantsHtml("run.htm"));
    EXPECT_FALSE(WantsHtml("run.html.md"));
}

}  // namespace
