/*
 * Builds the sentence that tells an operator why a job stopped, in English or German.
 * FailureReason joins three parts: the cause from CauseText, the phase, and the device's last
 * state if one was read. CauseText passes transport errors on to ResultText and LinkText and size
 * mismatches to HeldImageText. Wording comes from FindReasonText by key, and Text fills in the
 * values; no state is kept between calls.
 */
#include "frontend/FwFailureReason.h"

#include <initializer_list>

#include "frontend/FwReasonTexts.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr ResultCode kFirstNack = Result::kNackUndefined;
constexpr ResultCode kLastNack = 40;
// Together with kNack20 this fixes how results map back to acknowledgement codes; AckCodeText
// depends on both numbers and on the gap in the codes between them.
constexpr ResultCode kNack1 = 22;
constexpr ResultCode kNack20 = 39;
constexpr int32_t kAckCode20 = 20;

// The text of key with each "%s" replaced by the next value and "%%" by "%".
std::string Text(std::string_view key, std::string_view language,
                 std::initializer_list<std::string> values = {}) {
    // For an unknown key the lookup returns the key itself, which is then used as the format and
    // appears in the output.
    const std::string_view format = FindReasonText(key, language);
    std::string text;
    auto next = values.begin();
    for (size_t at = 0; at < format.size(); ++at) {
        // A "%" at the very end has no partner and is copied as it stands.
        if (format[at] == '%' && at + 1 < format.size()) {
            if (format[at + 1] == '%') {
                text += '%';
                ++at;
                continue;
            }
            // Values are taken in order and never scanned again, so a "%" inside one stays
            // literal. A "%s" left over after the last value is copied unchanged, and surplus
            // values are ignored. "receiving, %s%%" with "45" gives "receiving, 45%".
            if (format[at + 1] == 's' && next != values.end()) {
                text += *next++;
                ++at;
                continue;
            }
        }
        text += format[at];
    }
    return text;
}

// Maps a phase to its key in the text table. The done and failed phases have no wording of their
// own and share that of flashing.
std::string_view PhaseKey(FwPhase phase) {
    switch (phase) {
        case FwPhase::kLoading:
            return "PHASE_LOADING";
        case FwPhase::kConnecting:
            return "PHASE_CONNECTING";
        case FwPhase::kReadingSerialNo:
            return "PHASE_READING_SERIAL";
        case FwPhase::kStarting:
            return "PHASE_STARTING";
        case FwPhase::kUploading:
            return "PHASE_UPLOADING";
        case FwPhase::kFinishing:
            return "PHASE_FINISHING";
        case FwPhase::kFlashing:
        case FwPhase::kDone:
        case FwPhase::kFailed:
            return "PHASE_FLASHING";
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return "PHASE_FLASHING";
}

// The device's acknowledgement code behind a refusal, as the handler mapped it; "?" for the
// codes that share one result.
std::string AckCodeText(ResultCode result) {
    // The higher range must be tested first, because its results also satisfy the test below.
    // Result 22 gives "1" and 38 gives "17", but 39 gives "20" and 40 gives "21". Below 22 the
    // exact code is not recoverable. The upper bound is the caller's job: ResultText passes
    // nothing above kLastNack.
    if (result >= kNack20) {
        return std::to_string(kAckCode20 + (result - kNack20));
    }
    return result >= kNack1 ? std::to_string(result - kNack1 + 1) : "?";
}

// Refusals are recognised by their range and share one text with the code filled in; other results
// are looked up by the name of their code.
std::string ResultText(ResultCode result, std::string_view language) {
    if (result >= kFirstNack && result <= kLastNack) {
        return Text("NACK", language, {AckCodeText(result)});
    }
    const std::string_view name = ResultCodeName(result);
    const std::string_view text = FindReasonText(name, language);
    // A code without a text of its own is answered with its name by the lookup.
    if (text == name) {
        return Text("RESULT_OTHER", language, {std::to_string(result) + " (" + std::string(name) + ")"});
    }
    // Returned without going through Text, so the texts filed under result names must hold no "%s"
    // or "%%"; these would be shown raw.
    return std::string(text);
}

// Describes the last status the device reported. image_id is needed because the same progress
// field is read differently for the FPGA image.
std::string StateText(const FwStatus& status, uint32_t image_id, std::string_view language) {
    switch (status.state) {
        case FW_STATE_WAITING:
            // Waiting with part of the image held (a transfer that stalled): how much.
            if (status.receivedSize > 0) {
                return Text("STATE_WAITING_HOLDING", language,
                            {std::to_string(status.receivedSize), std::to_string(status.totalSize)});
            }
            return Text("STATE_WAITING", language);
        case FW_STATE_RECEIVING:
            return Text("STATE_RECEIVING", language,
                        {std::to_string(ProgressPercent(status.receivedSize, status.totalSize))});
        case FW_STATE_RECEIVED:
            return Text("STATE_RECEIVED", language);
        case FW_STATE_FLASHING:
            // The erasing flag shares a field with the byte count and is looked at for the FPGA
            // image alone; for other images the field is taken whole as progress.
            if (image_id == kFpgaImageId && (status.flashProgress & FwStatus::kErasingFlag) != 0) {
                // The flag is masked out before the percentage is worked out, otherwise its bit
                // would count as erased bytes.
                const auto erased = static_cast<int32_t>(status.flashProgress & ~FwStatus::kErasingFlag);
                return Text("STATE_ERASING", language,
                            {std::to_string(ProgressPercent(erased, status.totalSize))});
            }
            return Text("STATE_FLASHING", language,
                        {std::to_string(
                            ProgressPercent(static_cast<int32_t>(status.flashProgress), status.totalSize))});
        case FW_STATE_COMPLETED:
            return Text("STATE_COMPLETED", language);
        default:
            // device-fields: status.state: a state without a name is shown, never decides.
            return Text("STATE_OTHER", language, {std::to_string(status.state)});
    }
}

// The transport's words; the system's own error text stays as the system gives it.
std::string LinkText(const LinkFailure& link, std::string_view language) {
    // English ends here, and has to: the LINK_ entries have empty English texts, so looking them
    // up would lose the message.
    if (language != "de") {
        return link.Describe();
    }
    switch (link.kind) {
        case LinkFailureKind::kNone:
            return {};
        case LinkFailureKind::kNameNotFound:
            return Text("LINK_NAME_NOT_FOUND", language, {link.subject});
        case LinkFailureKind::kNameWithoutIpv4:
            return Text("LINK_NAME_WITHOUT_IPV4", language, {link.subject});
        case LinkFailureKind::kLookupUnanswered:
            return Text("LINK_LOOKUP_UNANSWERED", language, {link.subject});
        case LinkFailureKind::kLookupFailed:
            // The values must follow the order of the placeholders in the German text: first the
            // name, then the system's words in brackets.
            return Text("LINK_LOOKUP_FAILED", language, {link.subject, link.SystemText()});
        case LinkFailureKind::kNoUsableAddress:
            return Text("LINK_NO_USABLE_ADDRESS", language, {link.subject});
        case LinkFailureKind::kNoSocket:
            return Text("LINK_NO_SOCKET", language, {link.SystemText()});
        case LinkFailureKind::kRefused:
            return Text("LINK_REFUSED", language, {link.subject});
        case LinkFailureKind::kConnectFailed:
            return Text("LINK_CONNECT_FAILED", language, {link.subject, link.SystemText()});
        case LinkFailureKind::kConnectTimedOut:
            return Text("LINK_CONNECT_TIMED_OUT", language, {link.subject, std::to_string(link.timeoutMs)});
        case LinkFailureKind::kResetByDevice:
            return Text("LINK_RESET_BY_DEVICE", language);
        case LinkFailureKind::kLost:
            return Text("LINK_LOST", language, {link.SystemText()});
        case LinkFailureKind::kClosedByDevice:
            return Text("LINK_CLOSED_BY_DEVICE", language);
    }
    return {};
}

// Says which of the two sizes the device reported did not hold.
std::string HeldImageText(const FwJobOutcome& outcome, std::string_view language) {
    const std::string image = std::to_string(outcome.imageBytes);
    switch (CompareHeldImage(outcome.heldBytes, outcome.deviceTotalBytes, outcome.imageBytes)) {
        case FwHeldImage::kBytesMissing:
            // Held bytes come first, then the expected size: 600 and 1000 read as "the device
            // holds only 600 of 1000 bytes of the image; it was not finished".
            return Text("CAUSE_INCOMPLETE_IMAGE", language, {std::to_string(outcome.heldBytes), image});
        case FwHeldImage::kBytesBeyond:
            return Text("CAUSE_EXCESS_IMAGE", language, {std::to_string(outcome.heldBytes), image});
        case FwHeldImage::kOtherTotal:
        case FwHeldImage::kWhole:
            break;
    }
    return Text("CAUSE_OTHER_IMAGE_SIZE", language, {std::to_string(outcome.deviceTotalBytes), image});
}

// Gives the first part of the reason, without phase or state. Each cause reads only its own fields
// of the outcome, which lets LinkFailureReason call it with a mostly default one.
std::string CauseText(const FwJobOutcome& outcome, std::string_view language) {
    switch (outcome.cause) {
        case FwStopCause::kNone:
            return {};
        case FwStopCause::kCancelled:
            return Text("CAUSE_CANCELLED", language);
        case FwStopCause::kFlashInterrupted:
            return Text("CAUSE_FLASH_INTERRUPTED", language);
        case FwStopCause::kFileUnreadable:
            return Text("CAUSE_FILE_UNREADABLE", language);
        case FwStopCause::kImageTooLarge:
            return Text("CAUSE_IMAGE_TOO_LARGE", language);
        case FwStopCause::kUnknownSlot:
            return Text("CAUSE_UNKNOWN_SLOT", language);
        case FwStopCause::kIoError: {
            // The result's meaning always comes first; the transport's detail follows after a
            // colon only when the link recorded a failure.
            std::string text = ResultText(outcome.result, language);
            // The transport's words; they may name what the operator typed.
            if (outcome.link.Known()) {
                text += ": " + PrintableText(LinkText(outcome.link, language));
            }
            return text;
        }
        case FwStopCause::kDeviceError:
            return Text("CAUSE_DEVICE_ERROR", language, {std::to_string(outcome.deviceError)});
        case FwStopCause::kIncompleteImage:
            return HeldImageText(outcome, language);
        case FwStopCause::kFlashTimeLimit:
            return Text("CAUSE_FLASH_TIME_LIMIT", language, {std::to_string(outcome.flashLimitSeconds)});
        case FwStopCause::kNotCompleted:
            return Text("CAUSE_NOT_COMPLETED", language);
        case FwStopCause::kOtherDevice:
            return Text("CAUSE_OTHER_DEVICE", language);
    }
    return {};
}

}  // namespace

std::string FailureReason(const FwJobOutcome& outcome, std::string_view language) {
    // Success must leave before the sentence is put together; otherwise the phase in brackets
    // would make the reason non-empty.
    if (outcome.cause == FwStopCause::kNone) {
        return {};
    }
    const std::string_view lang = language == "de" ? "de" : "en";
    // The finished form is "cause (phase; state)", for example "the device did not complete
    // flashing within 90 s (while the device was writing its flash; last device state: writing its
    // flash, 45%)".
    std::string reason = CauseText(outcome, lang) + " (" + Text(PhaseKey(outcome.phase), lang);
    // lastStatus is used only when hasStatus says one was read; without it the brackets hold just
    // the phase.
    if (outcome.hasStatus) {
        // The inner text is already expanded, so its "45%" goes into the outer one as a plain
        // value.
        reason += "; " + Text("STATE", lang, {StateText(outcome.lastStatus, outcome.imageId, lang)});
    }
    reason += ")";
    return reason;
}

// Borrows the transport-error branch of CauseText by filling the three fields it reads. The phase
// keeps its default and never shows, as only FailureReason prints it.
std::string LinkFailureReason(ResultCode result, const LinkFailure& link, std::string_view language) {
    FwJobOutcome outcome;
    outcome.cause = FwStopCause::kIoError;
    outcome.result = result;
    outcome.link = link;
    return CauseText(outcome, language == "de" ? "de" : "en");
}
