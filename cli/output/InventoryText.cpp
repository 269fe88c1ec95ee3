/*
 * Renders the inventory of devices as an aligned table, CSV or JSON. The image list is fetched
 * once and handed to both the header and the rows of the table and CSV forms, so the columns
 * agree; JSON takes the versions from each reading instead. A device that could not be read still
 * gets its row or object, with the reason in place of its data. Text that came from a device
 * passes through PrintableText before it is written.
 */
#include "cli/output/InventoryText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "cli/output/TextTable.h"
#include "frontend/FwVersionText.h"
#include "tools/PrintableText.h"

namespace {

constexpr std::string_view kReachable = "reachable";
constexpr std::string_view kNone = "-";

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// One row's cells: device, S/N, type, a version per image, status.
std::vector<std::string> TableCells(const InventoryEntry& entry, const std::vector<std::string>& images) {
    const DeviceReading& reading = entry.reading;
    std::vector<std::string> cells = {entry.address.Label()};
    if (!reading.Read()) {
        // An unread device needs as many cells as a read one. With two images that is the label,
        // four dashes for S/N, type and versions, and the status: six cells, like the header.
        cells.insert(cells.end(), 2 + images.size(), std::string(kNone));
        cells.push_back("not reachable: " + entry.reason);
        return cells;
    }
    cells.push_back(PrintableText(reading.serialNo));
    cells.push_back(std::to_string(reading.deviceType));
    for (const std::string& image : images) {
        cells.push_back(FwVersionText(reading.VersionOf(image)));
    }
    cells.push_back(std::string(kReachable));
    return cells;
}

std::string Table(const std::vector<InventoryEntry>& entries, const std::vector<std::string>& images) {
    std::vector<std::vector<std::string>> rows = {{"DEVICE", "S/N", "TYPE"}};
    // The image names go between the fixed columns and STATUS, the order in which TableCells adds
    // its cells.
    rows.front().insert(rows.front().end(), images.begin(), images.end());
    rows.front().push_back("STATUS");
    size_t reachable = 0;
    for (const InventoryEntry& entry : entries) {
        rows.push_back(TableCells(entry, images));
        reachable += entry.reading.Read() ? 1 : 0;
    }
    std::string text = AlignedColumns(rows);
    text += std::to_string(reachable) + " of " + std::to_string(entries.size()) +
            " devices reachable. Versions are read one part per byte, most significant first; "
            "--csv and --json add the device's numbers.\n";
    return text;
}

std::string Csv(const std::vector<InventoryEntry>& entries, const std::vector<std::string>& images) {
    std::string text = "device,serial_no,device_type";
    for (const std::string& image : images) {
        // Each image takes two columns, the readable version and the raw number, so a change here
        // has to be matched in both kinds of row below.
        text += "," + image + "," + image + "_raw";
    }
    text += ",reachable,reason\n";
    for (const InventoryEntry& entry : entries) {
        const DeviceReading& reading = entry.reading;
        text += CsvField(entry.address.Label());
        if (reading.Read()) {
            text +=
                "," + CsvField(PrintableText(reading.serialNo)) + "," + std::to_string(reading.deviceType);
            for (const std::string& image : images) {
                const uint32_t raw = reading.VersionOf(image);
                text += "," + FwVersionText(raw) + "," + std::to_string(raw);
            }
            // The comma after "yes" leaves the reason column empty but present, so a read device
            // has the same number of fields as an unread one.
            text += ",yes,\n";
        } else {
            // With two images the 3 + 2 * 2 = 7 commas enclose six empty fields: serial, type and
            // two for each image. With the label, "no" and the reason that makes nine fields, as
            // in the header.
            text += std::string(3 + 2 * images.size(), ',') + "no," + CsvField(entry.reason) + "\n";
        }
    }
    return text;
}

std::string Json(const std::vector<InventoryEntry>& entries) {
    QJsonArray devices;
    for (const InventoryEntry& entry : entries) {
        const DeviceReading& reading = entry.reading;
        // These three members are there for each device, so a reader can test "reachable" before
        // it looks for the ones added below.
        QJsonObject device{{"device", Text(entry.address.Label())},
                           {"reachable", reading.Read()},
                           {"reason", Text(entry.reason)}};
        if (reading.Read()) {
            QJsonObject versions;
            for (const ImageVersion& version : reading.versions) {
                // The raw number goes out as qint64 because QJsonValue has no unsigned
                // constructor; a 32-bit value with its top bit set stays positive this way.
                versions.insert(Text(version.image),
                                QJsonObject{{"version", Text(FwVersionText(version.raw))},
                                            {"raw", static_cast<qint64>(version.raw)}});
            }
            device.insert("serial_no", Text(PrintableText(reading.serialNo)));
            device.insert("serial_no_function", Text(PrintableText(reading.serialNoFunction)));
            device.insert("device_type", reading.deviceType);
            device.insert("name", Text(PrintableText(reading.name)));
            device.insert("versions", versions);
        }
        devices.append(device);
    }
    // Compact output keeps the document on one line, and the line break added here ends it.
    return QJsonDocument(QJsonObject{{"devices", devices}}).toJson(QJsonDocument::Compact).toStdString() +
           "\n";
}

}  // namespace

std::string InventoryText(const std::vector<InventoryEntry>& entries, InventoryStyle style) {
    const std::vector<std::string> images = VersionImages();
    // The switch has no default, so a compiler that checks enum switches can point out a style
    // without a case. The return after it covers a value outside the enum and gives empty text.
    switch (style) {
        case InventoryStyle::kTable:
            return Table(entries, images);
        case InventoryStyle::kCsv:
            return Csv(entries, images);
        case InventoryStyle::kJson:
            return Json(entries);
    }
    return {};
}

InventoryStyle InventoryStyleOf(const CliCommand& command) {
    // JSON wins when both json and csv are set, and the table is what remains when neither is.
    return command.json ? InventoryStyle::kJson : command.csv ? InventoryStyle::kCsv : InventoryStyle::kTable;
}
