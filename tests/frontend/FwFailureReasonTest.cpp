/*
 * Checks the sentence that explains why an update job stopped, in English and German. It is put
 * together from the cause, the details of the link or the device, and a bracket with the phase
 * and, if known, the last device state. The outcomes are filled in by hand and no transfer runs,
 * so each field's effect on the text can be seen alone. The large table compares whole sentences;
 * the smaller tests cover success, other languages, line breaks and the range of link failures.
 */
#include "frontend/FwFailureReason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "update/FwImageInfo.h"

namespace {

// Sets no device status, so these sentences end with the phase. The default link suits failures
// where the connection itself held, such as a refused request; no link text is added then. A given
// link lists the kind, the peer's name or address, the system's error number and the time-out in
// milliseconds.
FwJobOutcome IoFailure(ResultCode result, FwPhase phase, LinkFailure link = {}) {
    FwJobOutcome outcome;
    outcome.cause = FwStopCause::kIoError;
    outcome.result = result;
    outcome.phase = phase;
    outcome.link = std::move(link);
    return outcome;
}

// While receiving, the two sizes are shown as a percentage: 500 of 1000 reads as 50%.
FwStatus Receiving(int32_t received, int32_t total) {
    FwStatus status;
    status.state = FW_STATE_RECEIVING;
    status.receivedSize = received;
    status.totalSize = total;
    return status;
}

// Both texts are complete sentences compared for equality, so any change of wording or punctuation
// has to be made here too.
struct Case {
    const char* what;
    FwJobOutcome outcome;
    std::string english;
    std::string german;
};

TEST(FwFailureReasonTest, EachFailureKindReadsAsWhatItIsInBothLanguages) {
    FwJobOutcome device_error;
    device_error.cause = FwStopCause::kDeviceError;
    device_error.deviceError = -11;
    device_error.phase = FwPhase::kUploading;
    // Without this flag the bracket holds the phase alone, as in the cancelled and incomplete
    // cases below.
    device_error.hasStatus = true;
    device_error.lastStatus = Receiving(500, 1000);

    // Back to waiting with most of the image: the state alone would hide how much it held.
    FwJobOutcome stalled = device_error;
    stalled.lastStatus = Receiving(950, 1000);
    // With this state the same sizes are shown as "holding 950 of 1000 bytes" and no longer as a
    // percentage.
    stalled.lastStatus.state = FW_STATE_WAITING;

    FwJobOutcome cancelled;
    cancelled.cause = FwStopCause::kCancelled;
    cancelled.phase = FwPhase::kConnecting;

    FwJobOutcome incomplete;
    incomplete.cause = FwStopCause::kIncompleteImage;
    incomplete.phase = FwPhase::kUploading;
    // Three sizes pick the sentence: what the device holds, what it expects and what the image
    // has. 816 held of 1000 reads as "holds only", 1200 as "more than the image's 1000". If 1000
    // are held but the device expects 1001, the expected size is named instead.
    incomplete.heldBytes = 816;
    incomplete.deviceTotalBytes = 1000;
    incomplete.imageBytes = 1000;
    FwJobOutcome excess = incomplete;
    excess.heldBytes = 1200;
    // Every byte is there; only the size the device expects differs.
    FwJobOutcome other_total = incomplete;
    other_total.heldBytes = 1000;
    other_total.deviceTotalBytes = 1001;

    FwJobOutcome erasing;
    erasing.cause = FwStopCause::kFlashInterrupted;
    erasing.phase = FwPhase::kFlashing;
    // Gives the chip its name in the sentence, here the FPGA.
    erasing.imageId = kFpgaImageId;
    erasing.hasStatus = true;
    erasing.lastStatus.state = FW_STATE_FLASHING;
    erasing.lastStatus.totalSize = 2048;
    // The field carries a flag and a byte count in one number. The flag turns the text into
    // "erasing" and must be taken off before the share is worked out: 512 of 2048 is 25%.
    erasing.lastStatus.flashProgress = FwStatus::kErasingFlag | 512;

    // A result code is not the acknowledgement code shown: 28 reads as 7, 36 as 15 and 40 as 21,
    // so no fixed offset links them. A result without a text of its own, such as 99, falls back to
    // its bare number. The German percentages have a space before the sign, the English ones have
    // none. The system's words for EPIPE are fetched at run time because they depend on the C
    // library.
    const Case cases[] = {
        {"refused connection",
         IoFailure(Result::kConnect, FwPhase::kConnecting,
                   {LinkFailureKind::kRefused, "127.0.0.1:6666", ECONNREFUSED, 0}),
         "the connection to the device could not be made: connection refused by 127.0.0.1:6666 (while "
         "connecting)",
         "die Verbindung zum Gerät kam nicht zustande: Verbindung abgelehnt von 127.0.0.1:6666 (beim "
         "Verbinden)"},
        {"pulled connection",
         IoFailure(Result::kNoAck, FwPhase::kUploading, {LinkFailureKind::kClosedByDevice, {}, 0, 0}),
         "the device did not acknowledge a request: connection closed by the device (while sending the "
         "image)",
         "das Gerät hat eine Anfrage nicht bestätigt: Verbindung vom Gerät geschlossen (beim Senden des "
         "Images)"},
        {"no connection within the time-out",
         IoFailure(Result::kConnect, FwPhase::kConnecting,
                   {LinkFailureKind::kConnectTimedOut, "10.0.0.5:6666", 0, 1500}),
         "the connection to the device could not be made: no connection to 10.0.0.5:6666 within 1500 ms "
         "(while connecting)",
         "die Verbindung zum Gerät kam nicht zustande: keine Verbindung zu 10.0.0.5:6666 innerhalb von "
         "1500 ms (beim Verbinden)"},
        // The system's own error text stays as the system gives it.
        {"lost connection",
         IoFailure(Result::kReadTimeout, FwPhase::kUploading, {LinkFailureKind::kLost, {}, EPIPE, 0}),
         "the device did not answer within the read time-out: connection lost: " +
             LinkFailure{LinkFailureKind::kLost, {}, EPIPE, 0}.SystemText() + " (while sending the image)",
         "das Gerät hat nicht innerhalb der Lesezeit geantwortet: Verbindung verloren: " +
             LinkFailure{LinkFailureKind::kLost, {}, EPIPE, 0}.SystemText() + " (beim Senden des Images)"},
        {"refusal with its acknowledgement code", IoFailure(28, FwPhase::kStarting),
         "the device refused a request (acknowledgement code 7) (while starting the transfer)",
         "das Gerät hat eine Anfrage abgelehnt (Quittungscode 7) (beim Start der Übertragung)"},
        {"acknowledgement code 21", IoFailure(40, FwPhase::kStarting),
         "the device refused a request (acknowledgement code 21) (while starting the transfer)",
         "das Gerät hat eine Anfrage abgelehnt (Quittungscode 21) (beim Start der Übertragung)"},
        {"acknowledgement code without a name", IoFailure(36, FwPhase::kUploading),
         "the device refused a request (acknowledgement code 15) (while sending the image)",
         "das Gerät hat eine Anfrage abgelehnt (Quittungscode 15) (beim Senden des Images)"},
        {"code without a text", IoFailure(99, FwPhase::kUploading),
         "error 99 (IDS_ERR_UNKNOWN) (while sending the image)",
         "Fehler 99 (IDS_ERR_UNKNOWN) (beim Senden des Images)"},
        {"device error with its last state", device_error,
         "the device reported error -11 (no description known) (while sending the image; last device state: "
         "receiving, 50%)",
         "das Gerät meldet Fehler -11 (keine Beschreibung bekannt) (beim Senden des Images; letzter "
         "Gerätezustand: "
         "empfängt, 50 %)"},
        {"waiting with most of the image", stalled,
         "the device reported error -11 (no description known) (while sending the image; last device state: "
         "waiting, holding 950 of 1000 bytes)",
         "das Gerät meldet Fehler -11 (keine Beschreibung bekannt) (beim Senden des Images; letzter "
         "Gerätezustand: wartet, hält 950 von 1000 Bytes)"},
        {"cancel", cancelled, "cancelled by the operator (while connecting)",
         "vom Bediener abgebrochen (beim Verbinden)"},
        {"incomplete image", incomplete,
         "the device holds only 816 of 1000 bytes of the image; it was not finished (while sending the "
         "image)",
         "das Gerät hat nur 816 von 1000 Bytes des Images erhalten; es wurde nicht fertiggestellt (beim "
         "Senden des "
         "Images)"},
        {"more bytes than the image", excess,
         "the device holds 1200 bytes, more than the image's 1000; it was not finished (while sending the "
         "image)",
         "das Gerät hat 1200 Bytes erhalten, mehr als die 1000 des Images; es wurde nicht fertiggestellt "
         "(beim "
         "Senden des Images)"},
        {"another image size", other_total,
         "the device expects an image of 1001 bytes, not 1000; it was not finished "
         "(while sending the image)",
         "das Gerät erwartet ein Image von 1001 Bytes, nicht 1000; es wurde nicht fertiggestellt (beim "
         "Senden des Images)"},
        {"left while erasing", erasing,
         "interrupted while flashing, result unknown (while the device was writing its flash; last device "
         "state: "
         "erasing the FPGA chip, 25%)",
         "beim Flashen unterbrochen, Ergebnis unbekannt (während das Gerät den Flash schrieb; letzter "
         "Gerätezustand: "
         "löscht den FPGA-Chip, 25 %)"},
    };
    // Each outcome is rendered in both languages, so a cause handled in one but forgotten in the
    // other shows up with the name of its row.
    for (const Case& c : cases) {
        EXPECT_EQ(FailureReason(c.outcome, "en"), c.english) << c.what;
        EXPECT_EQ(FailureReason(c.outcome, "de"), c.german) << c.what;
    }
}

TEST(FwFailureReasonTest, SuccessHasNoReasonAndUnknownLanguagesReadEnglish) {
    // A default outcome stands for success, and an empty reason is how a caller can tell it from a
    // failure.
    EXPECT_EQ(FailureReason(FwJobOutcome{}, "en"), "");
    FwJobOutcome cancelled;
    cancelled.cause = FwStopCause::kCancelled;
    // Compares two results and not a fixed text, so this test is about the fallback to English
    // alone and survives a change of wording.
    EXPECT_EQ(FailureReason(cancelled, "fr"), FailureReason(cancelled, "en"));
}

TEST(FwFailureReasonTest, NamesInTheSystemWordsCannotBreakTheLine) {
    // The name of the peer goes into the sentence, and a raw line feed in it would split the one
    // line the reason has to fit on.
    const FwJobOutcome outcome =
        IoFailure(Result::kConnect, FwPhase::kConnecting, {LinkFailureKind::kNameNotFound, "a\nb", 0, 0});
    // Asks only that no raw line feed is left; how it is shown instead is left open.
    EXPECT_EQ(FailureReason(outcome, "en").find('\n'), std::string::npos);
    EXPECT_EQ(FailureReason(outcome, "de").find('\n'), std::string::npos);
}

TEST(FwFailureReasonTest, EveryKindOfTheTransportReadsInGerman) {
    // Steps through the enum by number, so a kind is covered only if its value lies between these
    // two names.
    for (int kind = static_cast<int>(LinkFailureKind::kNameNotFound);
         kind <= static_cast<int>(LinkFailureKind::kClosedByDevice); ++kind) {
        // Name, error number and time-out are filled in for all kinds, so a kind that shows one of
        // them finds a value there.
        const FwJobOutcome outcome =
            IoFailure(Result::kConnect, FwPhase::kConnecting,
                      {static_cast<LinkFailureKind>(kind), "dev.example", ETIMEDOUT, 100});
        const std::string german = FailureReason(outcome, "de");
        // No raw LINK_ name may stand in the sentence in place of German words.
        EXPECT_EQ(german.find("LINK_"), std::string::npos) << kind;
        EXPECT_NE(german, FailureReason(outcome, "en")) << kind;
        // The English sentence contains the transport's own description word for word, so a change
        // to Describe() shows up in the reason as well.
        EXPECT_NE(FailureReason(outcome, "en").find(outcome.link.Describe()), std::string::npos) << kind;
    }
}

}  // namespace
