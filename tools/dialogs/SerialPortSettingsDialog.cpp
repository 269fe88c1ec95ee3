/*
 * Edits a copy of a serial port's line settings in a modal dialog. ShowFields turns the block into
 * list selections, Chosen turns the selections back into a block, and applied_ is the state
 * between them: Apply replaces it, and UpdateApply compares it with the current choices to enable
 * the Apply button. The lists must be filled before ShowFields runs, since it selects among their
 * entries. ShowDialog wraps all this: it checks that the port's tty exists, runs the dialog and
 * copies the block out only after acceptance.
 */
#include "tools/dialogs/SerialPortSettingsDialog.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string_view>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "io/SerialDevicePath.h"
#include "tools/dialogs/OrvikDialogsStrings.h"
#include "tools/strings/StringManager.h"
#include "tools/strings/StringResources.h"
#include "tools/strings/TextSource.h"

namespace {

namespace Ids = SerialPortDialogIds;
using Flow = SerialPortSettingsDialog::Flow;

// Every program with this dialog has its texts compiled in and findable by name.
struct TableRegistration {
    TableRegistration() { RegisterStringResource(kOrvikDialogsResource, OrvikDialogsTableBytes()); }
};
// Nothing reads this object; its constructor does the work during static initialisation.
// Registering only makes the table findable: its texts reach lookups once
// StringManager::AddFromResource or LoadFromResource is called with its name.
const TableRegistration g_table_registration;

constexpr size_t kPortNameChars = 8;  // "COM255" and its terminator fit
// Counted in QString's UTF-16 units, not in UTF-8 bytes; a longer tab title is cut.
constexpr qsizetype kTabTextChars = 63;

// The standard rates of a Linux tty up to 921600.
constexpr std::array<int, 14> kBitRates = {110,   300,   600,   1200,   2400,   4800,   9600,
                                           19200, 38400, 57600, 115200, 230400, 460800, 921600};
constexpr std::array<int, 4> kDataBits = {5, 6, 7, 8};

// Pairs a text key with the parity code stored as the list entry's data. The array order is the
// order in the list.
struct ParityChoice {
    const char* key;
    uint8_t code;
};
constexpr std::array<ParityChoice, 5> kParityChoices = {{{"IDS_EVEN_PARITY", SerialDcb::kParityEven},
                                                         {"IDS_ODD_PARITY", SerialDcb::kParityOdd},
                                                         {"IDS_NO", SerialDcb::kParityNone},
                                                         {"IDS_MARK_PARITY", SerialDcb::kParityMark},
                                                         {"IDS_SPACE_PARITY", SerialDcb::kParitySpace}}};

// The flow-control entries are this tool's own: without a string table, or with one that lacks
// their keys, they show their built-in text in the current language, never the group's name or
// the key.
struct OwnEntry {
    const char* key;
    const char* en;
    const char* de;
};
constexpr OwnEntry kXonXoffEntry = {"IDS_XON_XOFF", "Xon / Xoff (software)", "Xon / Xoff (Software)"};
constexpr OwnEntry kHardwareEntry = {"IDS_HARDWARE", "Hardware (RTS/CTS)", "Hardware (RTS/CTS)"};
constexpr OwnEntry kNoFlowEntry = {"IDS_NO", "None", "Keine"};

// The string tables are UTF-8 whatever the process locale is.
QString Text(std::string_view key) {
    const std::string text = TextSource(std::string(kOrvikDialogsGroup)).Get(key);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString OwnText(const OwnEntry& entry) {
    const QString text = Text(entry.key);
    // A failed lookup is answered with the key or the group name, so these two results mean that
    // the text is missing. A table text that equals its own key is therefore treated as missing
    // too.
    if (text != QLatin1String(entry.key) &&
        text != QLatin1String(kOrvikDialogsGroup.data(), static_cast<qsizetype>(kOrvikDialogsGroup.size()))) {
        return text;
    }
    // Any language code other than "de" gets the English text.
    return QString::fromUtf8(TextLanguage() == "de" ? entry.de : entry.en);
}

QString ObjectName(int id) {
    return QString::number(id);
}

// Selects the entry holding value. A value the list lacks is added at its place in the
// ascending order when missing_text is given; otherwise nothing is selected.
void Select(QComboBox& box, int value, const QString& missing_text) {
    int index = box.findData(value);
    if (index < 0 && !missing_text.isEmpty()) {
        // Stops at the first entry that is not smaller: 250000 passes 230400 and goes in at index
        // 12, before 460800. This relies on the list's data being ascending. An added entry stays
        // in the list, so it can be chosen again after Restore Defaults.
        index = 0;
        while (index < box.count() && box.itemData(index).toInt() < value) {
            ++index;
        }
        box.insertItem(index, missing_text, value);
    }
    // Index -1 clears the selection, which Chosen reads as "keep what the block has".
    box.setCurrentIndex(index);
}

// The platform's "default configuration" of a port exists when its tty does.
bool PortHasDevice(int port) {
    struct stat status {};
    // stat follows symbolic links, so a link to a tty counts, while a regular file of that name
    // does not. The port is not opened.
    return stat(SerialDevicePath(port).c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace

SerialPortSettingsDialog::SerialPortSettingsDialog(const SerialDcb& dcb, const std::string& port_name,
                                                   QWidget* parent)
    : QDialog(parent), applied_(dcb) {
    BuildControls(port_name);
    ShowFields(applied_);
    // The explicit call is needed because the boxes signal only a changed index. A block that
    // matches the first entry of each list changes none, and the button would stay enabled.
    UpdateApply();
}

void SerialPortSettingsDialog::BuildControls(const std::string& port_name) {
    setWindowTitle(Text("IDS_PROPERTIES_OF") + " " + QString::fromLatin1(port_name.c_str()));

    auto* page = new QWidget;
    auto* fields = new QGridLayout(page);
    const auto add_field = [&](int label_id, const char* key, int box_id) {
        auto* label = new QLabel(Text(key));
        label->setObjectName(ObjectName(label_id));
        auto* box = new QComboBox;
        box->setObjectName(ObjectName(box_id));
        // A mnemonic in the label's text moves the focus to the box.
        label->setBuddy(box);
        // Read once before anything is added, so that label and box share a row.
        const int row = fields->rowCount();
        fields->addWidget(label, row, 0);
        fields->addWidget(box, row, 1);
        connect(box, &QComboBox::currentIndexChanged, this, &SerialPortSettingsDialog::UpdateApply);
        return box;
    };
    baud_rate_ = add_field(Ids::kBaudRateLabel, "IDS_BAUD_RATE", Ids::kBaudRate);
    data_bits_ = add_field(Ids::kDataBitsLabel, "IDS_DATA_BITS", Ids::kDataBits);
    parity_ = add_field(Ids::kParityLabel, "IDS_PARITY", Ids::kParity);
    stop_bits_ = add_field(Ids::kStopBitsLabel, "IDS_STOPP_BITS", Ids::kStopBits);
    flow_control_ = add_field(Ids::kFlowControlLabel, "IDS_FLOW_CONTROL", Ids::kFlowControl);

    for (const int rate : kBitRates) {
        // The second argument is the entry's data. Select and Chosen work with the data alone, so
        // the shown text can change freely.
        baud_rate_->addItem(QString::number(rate), rate);
    }
    for (const int bits : kDataBits) {
        data_bits_->addItem(QString::number(bits), bits);
    }
    for (const ParityChoice& choice : kParityChoices) {
        parity_->addItem(Text(choice.key), choice.code);
    }
    stop_bits_->addItem("1", SerialDcb::kOneStopBit);
    stop_bits_->addItem("2", SerialDcb::kTwoStopBits);
    flow_control_->addItem(OwnText(kXonXoffEntry), static_cast<int>(Flow::kXonXoff));
    flow_control_->addItem(OwnText(kHardwareEntry), static_cast<int>(Flow::kHardware));
    flow_control_->addItem(OwnText(kNoFlowEntry), static_cast<int>(Flow::kNone));

    auto* restore = new QPushButton(Text("IDS_RESTORE_BTN"));
    restore->setObjectName(ObjectName(Ids::kRestoreDefaults));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // the focused one. Switching this off here and on Cancel and Apply keeps Enter on OK.
    restore->setAutoDefault(false);
    // Only the selections change: applied_ keeps its values until Apply or OK, so Cancel still
    // discards the defaults. Parts of the block that have no control here are not reset.
    connect(restore, &QPushButton::clicked, this, [this] { ShowFields(SerialPortSettings().dcb); });
    auto* restore_row = new QHBoxLayout;
    restore_row->addStretch();
    restore_row->addWidget(restore);
    fields->addLayout(restore_row, fields->rowCount(), 0, 1, 2);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(ObjectName(Ids::kTabs));
    tabs->addTab(page, Text("IDS_PORT_SETTINGS").left(kTabTextChars));

    auto* ok = new QPushButton(Text("IDS_OK"));
    ok->setObjectName(ObjectName(Ids::kOk));
    ok->setDefault(true);
    // accept is virtual, so this reaches the override below, which applies the choices first.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(Text("IDS_CANCEL"));
    cancel->setObjectName(ObjectName(Ids::kCancel));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Created after the lists are filled; from here on a changed selection makes UpdateApply
    // compare the blocks.
    apply_ = new QPushButton(Text("IDS_APPLY"));
    apply_->setObjectName(ObjectName(Ids::kApply));
    apply_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, &SerialPortSettingsDialog::Apply);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply_);
    // Installing the layout on the dialog gives the widgets created without a parent their owner,
    // which deletes them with the dialog.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
}

void SerialPortSettingsDialog::ShowFields(const SerialDcb& dcb) {
    Select(*baud_rate_, static_cast<int>(dcb.baud_rate), QString::number(dcb.baud_rate));
    Select(*data_bits_, dcb.byte_size, QString::number(dcb.byte_size));
    Select(*parity_, dcb.parity, {});
    // Only 1.5 stop bits can be added to the list. Another unlisted code selects nothing and is
    // kept by Chosen, as are unlisted parity codes.
    Select(*stop_bits_, dcb.stop_bits, dcb.stop_bits == SerialDcb::kOne5StopBits ? "1.5" : QString());
    Select(*flow_control_, static_cast<int>(SerialFlowOf(dcb)), {});
}

// Lays the selections over the block passed in and returns the result, so whatever the dialog does
// not show passes through unchanged. A box without a selection has no data, which would read as 0;
// hence the index checks.
SerialDcb SerialPortSettingsDialog::Chosen(SerialDcb dcb) const {
    if (baud_rate_->currentIndex() >= 0) {
        dcb.baud_rate = baud_rate_->currentData().toUInt();
    }
    if (data_bits_->currentIndex() >= 0) {
        dcb.byte_size = static_cast<uint8_t>(data_bits_->currentData().toUInt());
    }
    const auto parity = static_cast<uint8_t>(parity_->currentData().toUInt());
    // The parity-check flag follows the parity only when the parity changes. A block with even
    // parity but a cleared flag keeps that flag as long as even stays selected.
    if (parity_->currentIndex() >= 0 && parity != dcb.parity) {
        dcb.parity = parity;
        if (parity == SerialDcb::kParityNone) {
            dcb.flags &= ~SerialDcb::kFlagParityCheck;
        } else {
            dcb.flags |= SerialDcb::kFlagParityCheck;
        }
    }
    if (stop_bits_->currentIndex() >= 0) {
        dcb.stop_bits = static_cast<uint8_t>(stop_bits_->currentData().toUInt());
    }
    const auto flow = static_cast<Flow>(flow_control_->currentData().toInt());
    // Skipped when the choice already matches the block, so that its flow-control fields stay
    // exactly as they were.
    if (flow_control_->currentIndex() >= 0 && flow != SerialFlowOf(dcb)) {
        ApplySerialFlow(flow, dcb);
    }
    return dcb;
}

void SerialPortSettingsDialog::Apply() {
    // Starts from the last applied block, so successive changes add up.
    applied_ = Chosen(applied_);
    UpdateApply();
}

void SerialPortSettingsDialog::UpdateApply() {
    // Called while the controls are being built, before the button exists.
    if (apply_ != nullptr) {
        apply_->setEnabled(Chosen(applied_) != applied_);
    }
}

void SerialPortSettingsDialog::accept() {
    // Must come before closing, because ShowDialog reads GetSettings after exec returns.
    Apply();
    QDialog::accept();
}

bool ShowDialog(SerialPortSettings& settings, QWidget* parent, int port) {
    std::array<char, kPortNameChars> port_name{};
    // A longer name is cut to seven characters, so up to four port digits fit.
    std::snprintf(port_name.data(), port_name.size(), "COM%d", port);
    if (!PortHasDevice(port)) {
        return false;
    }
    SerialPortSettingsDialog dialog(settings.dcb, port_name.data(), parent);
    // Any other way of closing leaves settings untouched, because the dialog works on its own
    // copy.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    settings.dcb = dialog.GetSettings();
    return true;
}
