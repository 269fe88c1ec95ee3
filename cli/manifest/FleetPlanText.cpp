/*
 * Renders a plan as a table, CSV or JSON. FleetPlanText picks the form, and the helpers before it
 * build one row, record or object per device and slot. The three forms share the tests for a known
 * version, so they agree on what is absent: a dash in the table, empty fields in CSV, null in
 * JSON. Table and JSON also carry the totals from CountDecisions, while the CSV holds records
 * alone. The manifest is needed just for JSON, which names the chosen image's file and hash.
 */
#include "cli/manifest/FleetPlanText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "cli/output/TextTable.h"
#include "frontend/FwVersionText.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr std::string_view kNone = "-";

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Holds for blocked and current images too: their device was read, so from is filled although
// nothing is sent.
bool HasFrom(const ImageDecision& image) {
    return image.decision != Decision::kUnreachable;
}

// An index of -1 marks a slot without a fitting image; its to is then a filler and must not be
// shown as a version.
bool HasTo(const ImageDecision& image) {
    return image.image >= 0;
}

std::string Version(bool known, uint32_t raw) {
    return known ? FwVersionText(raw) : std::string(kNone);
}

// The cells every row of a device starts with: device, S/N, type.
std::vector<std::string> DeviceCells(const PlannedDevice& device) {
    const DeviceReading& reading = device.entry.reading;
    // An unread device has no serial number or type to show; the two dashes keep the row at its
    // full number of cells.
    if (!reading.Read()) {
        return {device.entry.address.Label(), std::string(kNone), std::string(kNone)};
    }
    return {device.entry.address.Label(), PrintableText(reading.serialNo),
            std::to_string(reading.deviceType)};
}

// The reason under its row, indented and broken at the 80th column, so no row wraps.
std::string ReasonLines(const std::string& reason) {
    constexpr size_t kIndent = 4;
    return reason.empty() ? reason
                          : std::string(kIndent, ' ') + WrappedWords(reason, kIndent, kIndent) + "\n";
}

std::string Table(const std::vector<PlannedDevice>& devices) {
    std::vector<std::vector<std::string>> rows = {
        {"DEVICE", "S/N", "TYPE", "SLOT", "DECISION", "FROM", "TO"}};
    // One entry per row, the header included: the empty first one keeps reasons[row] in step with
    // rows.
    std::vector<std::string> reasons = {""};
    for (const PlannedDevice& device : devices) {
        for (const ImageDecision& image : device.decision.images) {
            std::vector<std::string> row = DeviceCells(device);
            row.insert(row.end(),
                       {std::string(GetSlotName(image.slot)), std::string(DecisionName(image.decision)),
                        Version(HasFrom(image), image.from), Version(HasTo(image), image.to)});
            rows.push_back(row);
            reasons.push_back(image.reason);
        }
    }
    const std::string aligned = AlignedColumns(rows);
    std::string text;
    size_t row = 0;
    // Walks the aligned text line by line, the n-th newline ending row n, and puts each reason
    // under its line. Reasons go in after the alignment, so a long one widens no column. Cells
    // must hold no newline, or later reasons would sit under the wrong rows.
    for (size_t at = 0, end = aligned.find('\n'); end != std::string::npos;
         at = end + 1, end = aligned.find('\n', at), ++row) {
        text += aligned.substr(at, end + 1 - at) + ReasonLines(reasons[row]);
    }
    return text + PlanCountsLine(CountDecisions(devices)) + "\n";
}

std::string CsvVersion(bool known, uint32_t raw) {
    return known ? FwVersionText(raw) + "," + std::to_string(raw) : std::string(",");
}

std::string Csv(const std::vector<PlannedDevice>& devices) {
    std::string text =
        "device,serial_no,device_type,decision,slot,image_decision,from,from_raw,to,to_raw,reason\n";
    for (const PlannedDevice& device : devices) {
        const std::vector<std::string> cells = DeviceCells(device);
        const bool read = device.entry.reading.Read();
        for (const ImageDecision& image : device.decision.images) {
            // Eleven fields per record, in the header's order. An unread device gets empty serial
            // and type fields instead of the dashes from DeviceCells, so its record starts
            // "label,,,unreachable,".
            text += CsvField(cells[0]) + "," +
                    (read ? CsvField(cells[1]) + "," + cells[2] : std::string(",")) + "," +
                    std::string(DecisionName(device.decision.decision)) + "," +
                    std::string(GetSlotName(image.slot)) + "," + std::string(DecisionName(image.decision)) +
                    "," + CsvVersion(HasFrom(image), image.from) + "," + CsvVersion(HasTo(image), image.to) +
                    "," + CsvField(image.reason) + "\n";
        }
    }
    return text;
}

QJsonValue JsonVersion(bool known, uint32_t raw) {
    return known ? QJsonValue(Text(FwVersionText(raw))) : QJsonValue(QJsonValue::Null);
}

// qint64 holds the whole uint32_t range, so a raw version above 2147483647 does not turn negative.
QJsonValue JsonRaw(bool known, uint32_t raw) {
    return known ? QJsonValue(static_cast<qint64>(raw)) : QJsonValue(QJsonValue::Null);
}

}  // namespace

QJsonArray FleetPlanJson(const std::vector<PlannedDevice>& devices, const Manifest& manifest) {
    QJsonArray list;
    for (const PlannedDevice& device : devices) {
        const DeviceReading& reading = device.entry.reading;
        QJsonArray images;
        for (const ImageDecision& image : device.decision.images) {
            // image.image is an index into the manifest the plan was decided with, so that same
            // manifest has to be passed here, its images unchanged.
            const ManifestImage* chosen =
                HasTo(image) ? &manifest.images[static_cast<size_t>(image.image)] : nullptr;
            images.append(QJsonObject{
                {"slot", Text(std::string(GetSlotName(image.slot)))},
                {"decision", Text(std::string(DecisionName(image.decision)))},
                {"from", JsonVersion(HasFrom(image), image.from)},
                {"from_raw", JsonRaw(HasFrom(image), image.from)},
                {"to", JsonVersion(HasTo(image), image.to)},
                {"to_raw", JsonRaw(HasTo(image), image.to)},
                {"file", chosen != nullptr ? QJsonValue(Text(chosen->file)) : QJsonValue(QJsonValue::Null)},
                {"sha256",
                 chosen != nullptr ? QJsonValue(Text(chosen->sha256)) : QJsonValue(QJsonValue::Null)},
                {"reason", Text(image.reason)}});
        }
        // A default QJsonValue is null, so an unread device still has its serial_no and
        // device_type keys.
        list.append(QJsonObject{
            {"device", Text(device.entry.address.Label())},
            {"serial_no", reading.Read() ? QJsonValue(Text(PrintableText(reading.serialNo))) : QJsonValue()},
            {"device_type", reading.Read() ? QJsonValue(reading.deviceType) : QJsonValue()},
            {"decision", Text(std::string(DecisionName(device.decision.decision)))},
            {"reason", Text(device.decision.reason)},
            {"images", images}});
    }
    return list;
}

std::string FleetPlanText(const std::vector<PlannedDevice>& devices, const Manifest& manifest,
                          InventoryStyle style) {
    switch (style) {
        case InventoryStyle::kTable:
            return Table(devices);
        case InventoryStyle::kCsv:
            return Csv(devices);
        case InventoryStyle::kJson: {
            const PlanCounts counts = CountDecisions(devices);
            const QJsonObject object{
                {"devices", FleetPlanJson(devices, manifest)},
                {"counts", QJsonObject{{"update", static_cast<qint64>(counts.update)},
                                       {"current", static_cast<qint64>(counts.current)},
                                       {"blocked", static_cast<qint64>(counts.blocked)},
                                       {"unreachable", static_cast<qint64>(counts.unreachable)}}},
                {"summary", Text(PlanCountsLine(counts))}};
            return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
        }
    }
    return {};
}
