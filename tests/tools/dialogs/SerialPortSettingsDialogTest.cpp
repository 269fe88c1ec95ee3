/*
 * Drives the serial port settings dialog as a user would and checks the texts it shows and the
 * settings it hands back. Each run goes through RunDialog, whose callback reads or operates the
 * controls while the dialog is open and then closes it. Controls are found by their numeric id and
 * entries by their data, so the settings tests need no string table. The string manager is shared
 * by all tests, so the fixture resets it and selects English before each one; tests that need
 * texts add them afterwards.
 */
#include "tools/dialogs/SerialPortSettingsDialog.h"

#include <gtest/gtest.h>

#include <langinfo.h>

#include <clocale>
#include <map>
#include <optional>
#include <string>

#include <QTest>

#include "tests/support/ScopedVariable.h"
#include "tests/tools/dialogs/DialogTestSupport.h"
#include "tools/dialogs/OrvikDialogsStrings.h"
#include "tools/strings/COrvikTools.h"
#include "tools/strings/StringManager.h"
#include "tools/strings/SystemLanguage.h"

namespace {

namespace Ids = SerialPortDialogIds;

// Every key the dialog takes a text for.
const std::vector<std::string> kDialogKeys = {
    "IDS_PORT_SETTINGS", "IDS_PROPERTIES_OF", "IDS_BAUD_RATE",  "IDS_DATA_BITS", "IDS_PARITY",
    "IDS_STOPP_BITS",    "IDS_FLOW_CONTROL",  "IDS_OK",         "IDS_CANCEL",    "IDS_APPLY",
    "IDS_RESTORE_BTN",   "IDS_EVEN_PARITY",   "IDS_ODD_PARITY", "IDS_NO",        "IDS_MARK_PARITY",
    "IDS_SPACE_PARITY",  "IDS_XON_XOFF",      "IDS_HARDWARE"};

// Base of all the tests here, the parameterised ones included. The reset in SetUp matters because
// texts and language left by one test would otherwise change what the next one reads from the
// dialog.
class SerialPortDialog : public testing::Test {
protected:
    static void SetUpTestSuite() { COrvikTools::Initialize(0); }

    void SetUp() override {
        StringManager::GetInstance().Reset();
        ASSERT_TRUE(StringManager::GetInstance().SetLanguage("en"));
    }

    // Gives COM1 a device for the length of the test. Without a device ShowDialog returns false
    // and opens nothing, as the last test shows with port 2.
    PseudoTerminal pty_;
};

// What the dialog shows, by control: labels, buttons, the tab and the caption.
struct Shown {
    QString caption;
    QString tab;
    std::map<int, QString> texts;  // by control id
    QStringList parity;
    QList<int> parity_codes;
    QStringList flow_control;
};

// Must run while the dialog is open, as it copies the texts out of the live controls. A control
// that is missing is reported by Control and then skipped, so it leaves no entry in the map and
// the remaining controls are still read.
Shown Read(QDialog& dialog) {
    Shown shown;
    shown.caption = dialog.windowTitle();
    if (auto* tabs = Control<QTabWidget>(dialog, Ids::kTabs)) {
        EXPECT_EQ(tabs->count(), 1);
        shown.tab = tabs->tabText(0);
    }
    for (const int id : {Ids::kBaudRateLabel, Ids::kDataBitsLabel, Ids::kParityLabel, Ids::kStopBitsLabel,
                         Ids::kFlowControlLabel}) {
        if (auto* label = Control<QLabel>(dialog, id)) {
            shown.texts[id] = label->text();
        }
    }
    for (const int id : {Ids::kOk, Ids::kCancel, Ids::kApply, Ids::kRestoreDefaults}) {
        if (auto* button = Control<QPushButton>(dialog, id)) {
            shown.texts[id] = button->text();
        }
    }
    if (auto* parity = Control<QComboBox>(dialog, Ids::kParity)) {
        shown.parity = Entries(*parity);
        for (int i = 0; i < parity->count(); ++i) {
            // The data behind each entry is the parity code. Reading it next to the text lets a
            // test check that the two lists are in the same order.
            shown.parity_codes << parity->itemData(i).toInt();
        }
    }
    if (auto* flow = Control<QComboBox>(dialog, Ids::kFlowControl)) {
        shown.flow_control = Entries(*flow);
    }
    return shown;
}

// Opens the dialog with default settings on COM1, reads it and closes it with Cancel. The texts
// are copied into shown before the click, so they outlive the dialog. It can be called again in
// the same test, for example after a change of language.
Shown ShowAndCancel() {
    SerialPortSettings settings;
    Shown shown;
    const DialogRun run = RunDialog(settings, PseudoTerminal::kPtyCom, [&](QDialog& dialog) {
        shown = Read(dialog);
        QTest::mouseClick(Control<QPushButton>(dialog, Ids::kCancel), Qt::LeftButton);
    });
    EXPECT_TRUE(run.shown);
    EXPECT_FALSE(run.result);
    return shown;
}

TEST_F(SerialPortDialog, WithoutATableEveryTextIsTheGroupNameButTheFlowEntriesTheirBuiltInText) {
    const Shown shown = ShowAndCancel();
    const QString group = "OrvikDialogs";
    // The port name is appended to whatever text the lookup gives, here the group name.
    EXPECT_EQ(shown.caption, "OrvikDialogs COM1");
    EXPECT_EQ(shown.tab, group);
    // Five labels and four buttons. This check comes first because a control missing from the map
    // would not be noticed by the loop.
    EXPECT_EQ(shown.texts.size(), 9u);
    for (const auto& [id, text] : shown.texts) {
        EXPECT_EQ(text, group) << "control " << id;
    }
    EXPECT_EQ(shown.parity, QStringList(5, group));
    // The flow-control entries are the tool's own, in the current language.
    EXPECT_EQ(shown.flow_control, QStringList({"Xon / Xoff (software)", "Hardware (RTS/CTS)", "None"}));
    // The language is changed without a reset; a dialog opened afterwards must pick it up.
    ASSERT_TRUE(StringManager::GetInstance().SetLanguage("de"));
    EXPECT_EQ(ShowAndCancel().flow_control,
              QStringList({"Xon / Xoff (Software)", "Hardware (RTS/CTS)", "Keine"}));
}

TEST_F(SerialPortDialog, AMissingKeyShowsTheKeyButTheFlowEntriesTheirBuiltInText) {
    // Adding one key is enough to make the group exist. From then on a key that is not found falls
    // back to its own name, no longer to the group name as in the test above.
    StringManager::GetInstance()
        .GetStringTable()
        ->AddChild("OrvikDialogs")
        ->AddChild("IDS_OK")
        ->AddChild("en", "Fine");
    const Shown shown = ShowAndCancel();
    EXPECT_EQ(shown.caption, "IDS_PROPERTIES_OF COM1");
    EXPECT_EQ(shown.tab, "IDS_PORT_SETTINGS");
    EXPECT_EQ(shown.texts.at(Ids::kOk), "Fine");
    EXPECT_EQ(shown.texts.at(Ids::kCancel), "IDS_CANCEL");
    EXPECT_EQ(shown.texts.at(Ids::kStopBitsLabel), "IDS_STOPP_BITS");
    EXPECT_EQ(shown.parity, QStringList({"IDS_EVEN_PARITY", "IDS_ODD_PARITY", "IDS_NO", "IDS_MARK_PARITY",
                                         "IDS_SPACE_PARITY"}));
    // The flow-control entries are the tool's own, in the texts' language.
    EXPECT_EQ(shown.flow_control, QStringList({"Xon / Xoff (software)", "Hardware (RTS/CTS)", "None"}));
    ASSERT_TRUE(StringManager::GetInstance().SetLanguage("de"));
    EXPECT_EQ(ShowAndCancel().flow_control.first(), "Xon / Xoff (Software)");
}

TEST_F(SerialPortDialog, ShippedTableHasEveryKeyInGermanAndEnglish) {
    StringManager& strings = StringManager::GetInstance();
    ASSERT_TRUE(strings.AddFromResource(kOrvikDialogsResource));
    for (const char* language : {"de", "en"}) {
        for (const std::string& key : kDialogKeys) {
            const std::string text = strings.GetString(key, std::string(kOrvikDialogsGroup), language);
            // A lookup that finds no entry gives back the key, so a text equal to its key means
            // that the table lacks it.
            EXPECT_NE(text, key) << language;
            EXPECT_FALSE(text.empty()) << key << " " << language;
        }
    }
}

// The texts expected in one language. The parity and flow entries are in the order in which the
// dialog lists them.
struct LanguageCase {
    // Lets GoogleTest print the language in a failure message instead of the bytes of the struct.
    friend void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.language; }
    const char* language;
    const char* caption;
    const char* tab;
    std::map<int, QString> texts;
    QStringList parity;
    QStringList flow_control;
};

// Joins the fixture, with its reset and its device for COM1, to a parameter; TEST_P needs both in
// one class.
class ShippedTable : public SerialPortDialog, public testing::WithParamInterface<LanguageCase> {};

TEST_P(ShippedTable, GivesEveryControlItsText) {
    const LanguageCase& c = GetParam();
    // The table is added after SetUp has reset the manager, and before the dialog is opened and
    // takes its texts.
    ASSERT_TRUE(StringManager::GetInstance().AddFromResource(kOrvikDialogsResource));
    ASSERT_TRUE(StringManager::GetInstance().SetLanguage(c.language));
    const Shown shown = ShowAndCancel();
    EXPECT_EQ(shown.caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(shown.tab, QString::fromUtf8(c.tab));
    // Comparing whole maps also catches a control that is missing or one too many.
    EXPECT_EQ(shown.texts, c.texts);
    EXPECT_EQ(shown.parity, c.parity);
    // The codes are the same for both languages and in the order of the parity texts, so the text
    // for even parity must stand on the entry that selects even parity.
    EXPECT_EQ(shown.parity_codes,
              QList<int>({SerialDcb::kParityEven, SerialDcb::kParityOdd, SerialDcb::kParityNone,
                          SerialDcb::kParityMark, SerialDcb::kParitySpace}));
    EXPECT_EQ(shown.flow_control, c.flow_control);
}

INSTANTIATE_TEST_SUITE_P(
    SerialPortDialog, ShippedTable,
    testing::Values(LanguageCase{"de",
                                 "Eigenschaften von COM1",
                                 "Anschlusseinstellungen",
                                 {{Ids::kBaudRateLabel, "Bits pro Sekunde:"},
                                  {Ids::kDataBitsLabel, "Datenbits:"},
                                  {Ids::kParityLabel, QString::fromUtf8("Parität:")},
                                  {Ids::kStopBitsLabel, "Stoppbits:"},
                                  {Ids::kFlowControlLabel, "Flusssteuerung:"},
                                  {Ids::kOk, "OK"},
                                  {Ids::kCancel, "Abbrechen"},
                                  {Ids::kApply, QString::fromUtf8("Übernehmen")},
                                  {Ids::kRestoreDefaults, "Standard wiederherstellen"}},
                                 {"Gerade", "Ungerade", "Keine", "Markierung", "Leerzeichen"},
                                 {"Xon / Xoff (Software)", "Hardware (RTS/CTS)", "Keine"}},
                    LanguageCase{"en",
                                 "Properties of COM1",
                                 "Port Settings",
                                 {{Ids::kBaudRateLabel, "Bits per second:"},
                                  {Ids::kDataBitsLabel, "Data bits:"},
                                  {Ids::kParityLabel, "Parity:"},
                                  {Ids::kStopBitsLabel, "Stop bits:"},
                                  {Ids::kFlowControlLabel, "Flow control:"},
                                  {Ids::kOk, "OK"},
                                  {Ids::kCancel, "Cancel"},
                                  {Ids::kApply, "Apply"},
                                  {Ids::kRestoreDefaults, "Restore Defaults"}},
                                 {"Even", "Odd", "None", "Mark", "Space"},
                                 {"Xon / Xoff (software)", "Hardware (RTS/CTS)", "None"}}),
    [](const testing::TestParamInfo<LanguageCase>& param_info) {
        return std::string(param_info.param.language);
    });

// The process locale a program gets from its environment: setlocale(LC_ALL, "") from "C",
// so a locale that is not installed leaves "C" with its ASCII code set. Restored afterwards.
class EnvironmentLocale {
public:
    // The members are set up in the order of their declaration, so the old locale is saved first
    // and the variables are in place before the body calls setlocale. The name is copied into a
    // string because a later setlocale call may overwrite the buffer it came from.
    EnvironmentLocale(const std::optional<std::string>& lc_all, const std::optional<std::string>& lang)
        : saved_(std::setlocale(LC_ALL, nullptr)),
          lc_all_("LC_ALL", lc_all),
          lc_messages_("LC_MESSAGES", std::nullopt),
          lang_("LANG", lang) {
        // A failed setlocale leaves the current locale as it was, so starting from C makes C the
        // result when the requested one is not installed.
        std::setlocale(LC_ALL, "C");
        std::setlocale(LC_ALL, "");
    }
    // Restores by the saved name, so the environment variables, which still have their test values
    // at this point, play no part.
    ~EnvironmentLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    EnvironmentLocale(const EnvironmentLocale&) = delete;
    EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;

private:
    std::string saved_;
    testsupport::ScopedVariable lc_all_;
    testsupport::ScopedVariable lc_messages_;
    testsupport::ScopedVariable lang_;
};

// An empty optional stands for a variable without a value. system_language is the language that
// SystemLanguage must derive from the two variables.
struct LocaleCase {
    friend void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    std::optional<std::string> lc_all;
    std::optional<std::string> lang;
    const char* system_language;
};

class NonUtf8Locale : public SerialPortDialog, public testing::WithParamInterface<LocaleCase> {};

// The table is read after the locale is set, as a program reads it; its umlauts must not
// become '?' on the way to the controls.
TEST_P(NonUtf8Locale, GermanTextsArriveIntact) {
    const LocaleCase& c = GetParam();
    const EnvironmentLocale locale(c.lc_all, c.lang);
    // The premise of the test: with a UTF-8 code set the texts would arrive intact anyway. The
    // first case therefore relies on de_DE.UTF-8 not being installed on the machine.
    ASSERT_STRNE(nl_langinfo(CODESET), "UTF-8");
    // The language follows the variables, not the locale that was actually set: de_DE.UTF-8 gives
    // de even though the process stays in C. In the POSIX case LC_ALL outranks LANG, so the German
    // LANG has no effect.
    EXPECT_EQ(SystemLanguage(), c.system_language);
    ASSERT_TRUE(StringManager::GetInstance().AddFromResource(kOrvikDialogsResource));
    // Selected explicitly, because two of the cases have English as their system language while
    // the umlauts are in the German texts.
    ASSERT_TRUE(StringManager::GetInstance().SetLanguage("de"));
    const Shown shown = ShowAndCancel();
    EXPECT_EQ(shown.texts.at(Ids::kParityLabel), QString::fromUtf8("Parität:"));
    EXPECT_EQ(shown.texts.at(Ids::kApply), QString::fromUtf8("Übernehmen"));
    EXPECT_EQ(shown.flow_control, QStringList({"Xon / Xoff (Software)", "Hardware (RTS/CTS)", "Keine"}));
}

INSTANTIATE_TEST_SUITE_P(SerialPortDialog, NonUtf8Locale,
                         testing::Values(LocaleCase{"GermanNotInstalled", std::nullopt, "de_DE.UTF-8", "de"},
                                         LocaleCase{"C", "C", std::nullopt, "en"},
                                         LocaleCase{"POSIX", "POSIX", "de_DE.UTF-8", "en"}),
                         [](const testing::TestParamInfo<LocaleCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST_F(SerialPortDialog, TabTextIsCutTo63Characters) {
    StringManager::GetInstance()
        .GetStringTable()
        ->AddChild("OrvikDialogs")
        ->AddChild("IDS_PORT_SETTINGS")
        ->AddChild("en", std::string(70, 'x'));
    // 70 characters go in and the first 63 come out; the cut applies to the tab text.
    const Shown shown = ShowAndCancel();
    EXPECT_EQ(shown.tab, QString(63, 'x'));
}

// Picks the entry whose data is value.
void Choose(QDialog& dialog, int id, int value) {
    QComboBox* box = Control<QComboBox>(dialog, id);
    ASSERT_NE(box, nullptr);
    // findData gives -1 when no entry has the value. The ASSERT then leaves this function before
    // an index of -1 could clear the selection; the calling test goes on.
    const int index = box->findData(value);
    ASSERT_GE(index, 0) << "control " << id << " has no " << value;
    box->setCurrentIndex(index);
}

// Returns the data of the current entry, not its index or text. A missing control, already
// reported by Control, gives -1.
int Selected(QDialog& dialog, int id) {
    QComboBox* box = Control<QComboBox>(dialog, id);
    return box != nullptr ? box->currentData().toInt() : -1;
}

// Clicks through the event system, so a disabled button does not react, just as for a user.
void Click(QDialog& dialog, int id) {
    QPushButton* button = Control<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

using Flow = SerialPortSettingsDialog::Flow;

// One value for each of the five boxes. Parity and stop bits are SerialDcb codes, not counts.
struct Choice {
    int baud_rate;
    int data_bits;
    uint8_t parity;
    uint8_t stop_bits;
    Flow flow;
};

void ChooseAll(QDialog& dialog, const Choice& choice) {
    Choose(dialog, Ids::kBaudRate, choice.baud_rate);
    Choose(dialog, Ids::kDataBits, choice.data_bits);
    Choose(dialog, Ids::kParity, choice.parity);
    Choose(dialog, Ids::kStopBits, choice.stop_bits);
    Choose(dialog, Ids::kFlowControl, static_cast<int>(choice.flow));
}

TEST_F(SerialPortDialog, OpensWithTheBlocksSettings) {
    SerialPortSettings settings;
    settings.dcb.baud_rate = 57600;
    settings.dcb.byte_size = 7;
    settings.dcb.parity = SerialDcb::kParityMark;
    settings.dcb.stop_bits = SerialDcb::kTwoStopBits;
    // The CTS flag alone, without the handshake setting for RTS, is enough for the dialog to show
    // hardware flow control.
    settings.dcb.flags |= SerialDcb::kFlagOutxCtsFlow;
    const DialogRun run = RunDialog(settings, PseudoTerminal::kPtyCom, [](QDialog& dialog) {
        EXPECT_EQ(Selected(dialog, Ids::kBaudRate), 57600);
        EXPECT_EQ(Selected(dialog, Ids::kDataBits), 7);
        EXPECT_EQ(Selected(dialog, Ids::kParity), SerialDcb::kParityMark);
        // No table is loaded, so the text is the group name for every parity; the data above is
        // what tells them apart.
        EXPECT_EQ(Control<QComboBox>(dialog, Ids::kParity)->currentText(), "OrvikDialogs");
        EXPECT_EQ(Selected(dialog, Ids::kStopBits), SerialDcb::kTwoStopBits);
        EXPECT_EQ(Selected(dialog, Ids::kFlowControl), static_cast<int>(Flow::kHardware));
        // Filling the controls from the block must not count as a change by the user.
        EXPECT_FALSE(Control<QPushButton>(dialog, Ids::kApply)->isEnabled());
        Click(dialog, Ids::kCancel);
    });
    EXPECT_TRUE(run.shown);
}

TEST_F(SerialPortDialog, ConfirmingTakesTheChosenSettings) {
    SerialPortSettings settings;
    settings.dcb.xoff_limit = 0x1234;  // not on the dialog: kept
    // Copied after xoff_limit is set, so the comparison at the end also proves that the field came
    // through untouched.
    SerialDcb expected = settings.dcb;
    const DialogRun run = RunDialog(settings, PseudoTerminal::kPtyCom, [](QDialog& dialog) {
        ChooseAll(dialog, {19200, 7, SerialDcb::kParityOdd, SerialDcb::kTwoStopBits, Flow::kHardware});
        Click(dialog, Ids::kOk);
    });
    EXPECT_TRUE(run.result);
    expected.baud_rate = 19200;
    expected.byte_size = 7;
    expected.parity = SerialDcb::kParityOdd;
    expected.stop_bits = SerialDcb::kTwoStopBits;
    // Choosing a parity also switches on the parity check flag. Hardware flow control sets two
    // things: output waits for CTS, and the RTS control field, shifted to its place in the flags,
    // is set to handshake.
    expected.flags |= SerialDcb::kFlagParityCheck | SerialDcb::kFlagOutxCtsFlow |
                      (SerialDcb::kControlHandshake << SerialDcb::kRtsControlShift);
    EXPECT_EQ(settings.dcb, expected);
}

TEST_F(SerialPortDialog, ConfirmingUnchangedKeepsTheBlockByteForByte) {
    SerialPortSettings settings;
    // Values beyond the lists, and parity without its check flag.
    ASSERT_TRUE(settings.FromText(
        "1C,00,00,00,20,1C,00,00,01,00,00,00,00,00,00,00,00,00,04,02,01,00,00,00,00,00,00,00"));
    const SerialDcb before = settings.dcb;
    // The rate is stored low byte first: the bytes 20,1C,00,00 are 0x1C20, which is 7200. The
    // ASSERT makes sure that the text was read as intended before the dialog is opened.
    ASSERT_EQ(before.baud_rate, 7200u);
    const DialogRun run = RunDialog(settings, PseudoTerminal::kPtyCom, [](QDialog& dialog) {
        // A value that is not in the standard list must still be shown as the current entry.
        // Otherwise confirming would replace it with one from the list.
        EXPECT_EQ(Control<QComboBox>(dialog, Ids::kBaudRate)->currentText(), "7200");
        EXPECT_EQ(Control<QComboBox>(dialog, Ids::kDataBits)->currentText(), "4");
        EXPECT_EQ(Control<QComboBox>(dialog, Ids::kStopBits)->currentText(), "1.5");
        // Return goes to the dialog itself, not to a button, so this also shows that the default
        // button confirms.
        QTest::keyClick(&dialog, Qt::Key_Return);  // the default button
    });
    EXPECT_TRUE(run.result);
    // The parity check flag was off although a parity is set. Writing the flags anew from the
    // controls would switch it on, so an unchanged dialog must leave them alone.
    EXPECT_EQ(settings.dcb, before);
}

TEST_F(SerialPortDialog, CancelKeepsTheBlockAlsoAfterApply) {
    // Both ways of cancelling run through the same steps, each with fresh settings.
    for (const int close_id : {Ids::kCancel, 0}) {  // 0: the Escape key
        SerialPortSettings settings;
        const SerialDcb before = settings.dcb;
        const DialogRun run = RunDialog(settings, PseudoTerminal::kPtyCom, [&](QDialog& dialog) {
            QPushButton* apply = Control<QPushButton>(dialog, Ids::kApply);
            Choose(dialog, Ids::kBaudRate, 115200);
            EXPECT_TRUE(apply->isEnabled());
            Click(dialog, Ids::kApply);
            // After Apply there is nothing left to apply, so the button is disabled again while
            // the dialog stays open.
            EXPECT_FALSE(apply->isEnabled());
            EXPECT_TRUE(dialog.isVisible());
            if (close_id != 0) {
                Click(dialog, close_id);
            } else {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            }
        });
        EXPECT_TRUE(run.shown);
        EXPECT_FALSE(run.result);
        // The caller's block changes on confirmation alone: even the applied rate of 115200 must
        // not be in it after cancelling.
        EXPECT_EQ(settings.dcb, before);
    }
}

TEST_F(SerialPortDialog, RestoreDefaultsShowsTheDefaultSettings) {
    SerialPortSettings settings;
    SerialPortSettings defaults;
    settings.dcb.baud_rate = 115200;
    settings.dcb.parity = SerialDcb::kParityEven;
    // Xon/Xoff in both directions and the parity check are on, so restoring has to clear flags as
    // well as reset the numbers.
    settings.dcb.flags |= SerialDcb::kFlagParityCheck | SerialDcb::kFlagOutX | SerialDcb::kFlagInX;
    settings.dcb.xon_char = 0x11;
    settings.dcb.xoff_char = 0x13;
    const DialogRun run = RunDialog(settings, PseudoTerminal::kPtyCom, [](QDialog& dialog) {
        // Restoring changes what the controls show; the click on OK below is what brings the
        // values into the block.
        Click(dialog, Ids::kRestoreDefaults);
        EXPECT_EQ(Selected(dialog, Ids::kBaudRate), 9600);
        EXPECT_EQ(Selected(dialog, Ids::kDataBits), 8);
        EXPECT_EQ(Selected(dialog, Ids::kParity), SerialDcb::kParityNone);
        EXPECT_EQ(Selected(dialog, Ids::kStopBits), SerialDcb::kOneStopBit);
        EXPECT_EQ(Selected(dialog, Ids::kFlowControl), static_cast<int>(Flow::kNone));
        Click(dialog, Ids::kOk);
    });
    EXPECT_TRUE(run.result);
    // The two characters keep the values they had before the dialog, although the flow control
    // that uses them is now off. The expected block is therefore the defaults plus these two.
    defaults.dcb.xon_char = 0x11;  // not on the dialog: kept
    defaults.dcb.xoff_char = 0x13;
    EXPECT_EQ(settings.dcb, defaults.dcb);
}

TEST_F(SerialPortDialog, APortWithoutDeviceShowsNothing) {
    SerialPortSettings settings;
    const SerialDcb before = settings.dcb;
    // ShowDialog returns before any event loop runs, so the timer in RunDialog is destroyed
    // without firing and its check for a modal dialog does not report a failure. The callback is
    // there to close a dialog that opens against expectation, so that the test would fail and not
    // hang.
    const DialogRun run = RunDialog(settings, 2, [](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(run.shown);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(settings.dcb, before);
}

}  // namespace
