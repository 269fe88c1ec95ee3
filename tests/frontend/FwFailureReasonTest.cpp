#include "frontend/FwFailureReason.h"

#include <gtest/gtest.h>

#include <string>

#include "update/FwImageInfo.h"

namespace {

FwJobOutcome IoFailure(ResultCode result, FwPhase phase, std::string system_reason = {}) {
    FwJobOutcome outcome;
    outcome.cause = FwStopCause::kIoError;
    outcome.result = result;
    outcome.phase = phase;
    outcome.systemReason = std::move(system_reason);
    return outcome;
}

FwStatus Receiving(int32_t received, int32_t total) {
    FwStatus status;
    status.state = FW_STATE_RECEIVING;
    status.receivedSize = received;
    status.totalSize = total;
    return status;
}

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
    device_error.hasStatus = true;
    device_error.lastStatus = Receiving(500, 1000);

    FwJobOutcome cancelled;
    cancelled.cause = FwStopCause::kCancelled;
    cancelled.phase = FwPhase::kConnecting;

    FwJobOutcome incomplete;
    incomplete.cause = FwStopCause::kIncompleteImage;
    incomplete.phase = FwPhase::kUploading;
    incomplete.heldBytes = 816;
    incomplete.imageBytes = 1000;

    FwJobOutcome erasing;
    erasing.cause = FwStopCause::kFlashInterrupted;
    erasing.phase = FwPhase::kFlashing;
    erasing.imageId = kFpgaImageId;
    erasing.hasStatus = true;
    erasing.lastStatus.state = FW_STATE_FLASHING;
    erasing.lastStatus.totalSize = 2048;
    erasing.lastStatus.flashProgress = FwStatus::kErasingFlag | 512;

    const Case cases[] = {
        // The transport's own words stand as they are, in both languages.
        {"refused connection",
         IoFailure(Result::kConnect, FwPhase::kConnecting, "connection refused by 127.0.0.1:6666"),
         "the connection to the device could not be made: connection refused by 127.0.0.1:6666 (while "
         "connecting)",
         "die Verbindung zum Gerät kam nicht zustande: connection refused by 127.0.0.1:6666 (beim "
         "Verbinden)"},
        {"pulled connection",
         IoFailure(Result::kNoAck, FwPhase::kUploading, "connection closed by the device"),
         "the device did not acknowledge a request: connection closed by the device (while sending the "
         "image)",
         "das Gerät hat eine Anfrage nicht bestätigt: connection closed by the device (beim Senden des "
         "Images)"},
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
        {"cancel", cancelled, "cancelled by the operator (while connecting)",
         "vom Bediener abgebrochen (beim Verbinden)"},
        {"incomplete image", incomplete,
         "the device holds only 816 of 1000 bytes of the image; it was not finished (while sending the "
         "image)",
         "das Gerät hat nur 816 von 1000 Bytes des Images erhalten; es wurde nicht fertiggestellt (beim "
         "Senden des "
         "Images)"},
        {"left while erasing", erasing,
         "interrupted while flashing, result unknown (while the device was writing its flash; last device "
         "state: "
         "erasing the FPGA chip, 25%)",
         "beim Flashen unterbrochen, Ergebnis unbekannt (während das Gerät den Flash schrieb; letzter "
         "Gerätezustand: "
         "löscht den FPGA-Chip, 25 %)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FailureReason(c.outcome, "en"), c.english) << c.what;
        EXPECT_EQ(FailureReason(c.outcome, "de"), c.german) << c.what;
    }
}

TEST(FwFailureReasonTest, SuccessHasNoReasonAndUnknownLanguagesReadEnglish) {
    EXPECT_EQ(FailureReason(FwJobOutcome{}, "en"), "");
    FwJobOutcome cancelled;
    cancelled.cause = FwStopCause::kCancelled;
    EXPECT_EQ(FailureReason(cancelled, "fr"), FailureReason(cancelled, "en"));
}

TEST(FwFailureReasonTest, NamesInTheSystemWordsCannotBreakTheLine) {
    const FwJobOutcome outcome = IoFailure(Result::kConnect, FwPhase::kConnecting, "name not found: a\nb");
    EXPECT_EQ(FailureReason(outcome, "en").find('\n'), std::string::npos);
}

}  // namespace
