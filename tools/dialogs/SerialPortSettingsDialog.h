#pragma once

#include <string>

#include <QDialog>

#include "io/SerialDcb.h"
#include "tools/strings/SerialPortSettings.h"

class QComboBox;
class QPushButton;

// Control ids of the dialog; every control's object name is its id in decimal.
namespace SerialPortDialogIds {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kBaudRateLabel = 1047;
constexpr int kBaudRate = 1048;
constexpr int kDataBitsLabel = 1049;
constexpr int kDataBits = 1050;
constexpr int kParityLabel = 1051;
constexpr int kParity = 1052;
constexpr int kStopBitsLabel = 1053;
constexpr int kStopBits = 1054;
constexpr int kFlowControlLabel = 1055;
constexpr int kFlowControl = 1056;
constexpr int kRestoreDefaults = 1058;
constexpr int kTabs = 12320;
constexpr int kApply = 12321;
}  // namespace SerialPortDialogIds

// The port settings dialog: one "Port Settings" tab with bit rate, data bits, parity, stop
// bits and flow control, the buttons OK, Cancel and Apply, and "Restore Defaults". Every
// text of the group "OrvikDialogs" comes from the string manager in the current language.
//
// The lists hold what a Linux tty can do; a bit rate, data-bit count or 1.5 stop bits that
// the block holds beyond that is shown too, so that confirming keeps it. Only fields whose
// choice differs from the block are written back, so an unchanged dialog returns the block
// byte for byte.
class SerialPortSettingsDialog : public QDialog {
public:
    // Flow-control choices, in list order.
    using Flow = SerialFlow;

    SerialPortSettingsDialog(const SerialDcb& dcb, const std::string& port_name, QWidget* parent);

    // The block with the choices of the last Apply or OK.
    const SerialDcb& GetSettings() const { return applied_; }

    // OK applies the choices, then closes.
    void accept() override;

private:
    void BuildControls(const std::string& port_name);
    void ShowFields(const SerialDcb& dcb);
    SerialDcb Chosen(SerialDcb dcb) const;
    void Apply();
    void UpdateApply();

    SerialDcb applied_;
    QComboBox* baud_rate_ = nullptr;  // the dialog owns every control
    QComboBox* data_bits_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stop_bits_ = nullptr;
    QComboBox* flow_control_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// Shows the dialog for the port "COM<port>" pre-set with the settings, modally. True only
// when the user confirmed; then settings holds the chosen ones. A port without a device
// (SerialDevicePath) returns false without showing anything. GUI thread only.
bool ShowDialog(SerialPortSettings& settings, QWidget* parent, int port);
