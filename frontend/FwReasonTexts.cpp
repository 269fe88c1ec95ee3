/*
 * Holds the wording for failure reasons as rows of key, English and German, and looks a row up by
 * key. The keys come from two sides: fixed ones written in the code that builds the reasons, and
 * the names of result codes. The texts are formats: "%s" marks a value and "%%" a percent sign,
 * and both are resolved by the caller, not here. Both languages of a row must therefore take the
 * same values in the same order. The LINK_ rows leave English empty because that wording is
 * produced elsewhere.
 */
#include "frontend/FwReasonTexts.h"

#include <algorithm>
#include <iterator>

namespace {

// UTF-8 throughout, whatever the process locale is.
constexpr FwReasonText kTexts[] = {
    {"CAUSE_CANCELLED", "cancelled by the operator", "vom Bediener abgebrochen"},
    {"CAUSE_FLASH_INTERRUPTED", "interrupted while flashing, result unknown",
     "beim Flashen unterbrochen, Ergebnis unbekannt"},
    {"CAUSE_FILE_UNREADABLE", "the image file could not be read",
     "die Image-Datei konnte nicht gelesen werden"},
    {"CAUSE_IMAGE_TOO_LARGE", "the image is larger than its slot allows",
     "das Image ist größer als sein Bereich erlaubt"},
    {"CAUSE_UNKNOWN_SLOT", "unknown image slot", "unbekannter Image-Bereich"},
    {"CAUSE_DEVICE_ERROR", "the device reported error %s (no description known)",
     "das Gerät meldet Fehler %s (keine Beschreibung bekannt)"},
    {"CAUSE_INCOMPLETE_IMAGE", "the device holds only %s of %s bytes of the image; it was not finished",
     "das Gerät hat nur %s von %s Bytes des Images erhalten; es wurde nicht fertiggestellt"},
    {"CAUSE_FLASH_TIME_LIMIT", "the device did not complete flashing within %s s",
     "das Gerät hat das Flashen nicht innerhalb von %s s abgeschlossen"},
    {"CAUSE_NOT_COMPLETED", "the device did not complete flashing",
     "das Gerät hat das Flashen nicht abgeschlossen"},
    {"IDS_ERR_CANCELLED_BY_USER", "cancelled by the operator", "vom Bediener abgebrochen"},
    {"IDS_ERR_OPEN_PARAMS_NOT_SET", "no connection parameters were set",
     "es wurden keine Verbindungsparameter gesetzt"},
    {"IDS_ERR_DEVICE_NOT_OPEN", "the connection to the device is not open",
     "die Verbindung zum Gerät ist nicht offen"},
    {"IDS_ERR_DEVICE_ALREADY_OPEN", "the connection was already open", "die Verbindung war bereits offen"},
    {"IDS_ERR_SEND_TIMEOUT", "the device did not take the data within the send time-out",
     "das Gerät hat die Daten nicht innerhalb der Sendezeit angenommen"},
    {"IDS_ERR_SEND_BUFFER_FULL", "the send buffer was full", "der Sendepuffer war voll"},
    {"IDS_ERR_READ_TIMEOUT", "the device did not answer within the read time-out",
     "das Gerät hat nicht innerhalb der Lesezeit geantwortet"},
    {"IDS_ERR_CONNECT", "the connection to the device could not be made",
     "die Verbindung zum Gerät kam nicht zustande"},
    {"IDS_ERR_CRC", "an answer from the device arrived damaged (CRC error)",
     "eine Antwort des Geräts kam beschädigt an (CRC-Fehler)"},
    {"IDS_ERR_NO_ACK", "the device did not acknowledge a request",
     "das Gerät hat eine Anfrage nicht bestätigt"},
    {"IDS_ERR_NO_ANSWER", "the device answered, but not to the request",
     "das Gerät hat geantwortet, aber nicht auf die Anfrage"},
    {"IDS_ERR_UNEXPECTED_SIZE", "an answer from the device had an unexpected size",
     "eine Antwort des Geräts hatte eine unerwartete Länge"},
    {"IDS_ERR_INVALID_PARAMETER", "a request could not be built (invalid parameter)",
     "eine Anfrage konnte nicht gebildet werden (ungültiger Parameter)"},
    {"IDS_ERR_NOT_SUPPORTED", "the operation is not supported", "die Operation wird nicht unterstützt"},
    {"NACK", "the device refused a request (acknowledgement code %s)",
     "das Gerät hat eine Anfrage abgelehnt (Quittungscode %s)"},
    {"RESULT_OTHER", "error %s", "Fehler %s"},
    // What the transport saw; in English LinkFailure::Describe says it.
    {"LINK_NAME_NOT_FOUND", "", "Name nicht gefunden: %s"},
    {"LINK_NAME_WITHOUT_IPV4", "", "der Name hat keine IPv4-Adresse: %s"},
    {"LINK_LOOKUP_UNANSWERED", "", "Namensauflösung vorerst gescheitert (keine Antwort vom Nameserver): %s"},
    {"LINK_LOOKUP_FAILED", "", "Namensauflösung gescheitert: %s (%s)"},
    {"LINK_NO_USABLE_ADDRESS", "", "keine verwendbare IPv4-Adresse: %s"},
    {"LINK_NO_SOCKET", "", "kein Socket verfügbar: %s"},
    {"LINK_REFUSED", "", "Verbindung abgelehnt von %s"},
    {"LINK_CONNECT_FAILED", "", "keine Verbindung zu %s: %s"},
    {"LINK_CONNECT_TIMED_OUT", "", "keine Verbindung zu %s innerhalb von %s ms"},
    {"LINK_RESET_BY_DEVICE", "", "Verbindung vom Gerät zurückgesetzt"},
    {"LINK_LOST", "", "Verbindung verloren: %s"},
    {"LINK_CLOSED_BY_DEVICE", "", "Verbindung vom Gerät geschlossen"},
    {"PHASE_LOADING", "while loading the image file", "beim Laden der Image-Datei"},
    {"PHASE_CONNECTING", "while connecting", "beim Verbinden"},
    {"PHASE_READING_SERIAL", "while reading the serial number", "beim Lesen der Seriennummer"},
    {"PHASE_STARTING", "while starting the transfer", "beim Start der Übertragung"},
    {"PHASE_UPLOADING", "while sending the image", "beim Senden des Images"},
    {"PHASE_FINISHING", "while finishing the transfer", "beim Abschluss der Übertragung"},
    {"PHASE_FLASHING", "while the device was writing its flash", "während das Gerät den Flash schrieb"},
    {"STATE", "last device state: %s", "letzter Gerätezustand: %s"},
    {"STATE_WAITING", "waiting", "wartet"},
    {"STATE_RECEIVING", "receiving, %s%%", "empfängt, %s %%"},
    {"STATE_RECEIVED", "image received", "Image empfangen"},
    {"STATE_ERASING", "erasing the FPGA chip, %s%%", "löscht den FPGA-Chip, %s %%"},
    {"STATE_FLASHING", "writing its flash, %s%%", "schreibt den Flash, %s %%"},
    {"STATE_COMPLETED", "flashing completed", "Flashen abgeschlossen"},
    {"STATE_OTHER", "state %s", "Zustand %s"},
};

}  // namespace

// Returns a view without copying. A text that was found lives in the static table and stays valid
// for the whole run, but the fallback is the caller's own key, so that view lasts only as long as
// the memory behind the key. Nothing is modified, so calls from several threads do not disturb
// each other.
std::string_view FindReasonText(std::string_view key, std::string_view language) {
    // Goes through the rows from the top and compares whole keys, with case counting. The table
    // needs no sorting, so a new row may go anywhere, but of two rows with the same key only the
    // first would ever be used.
    const auto* found = std::find_if(std::begin(kTexts), std::end(kTexts),
                                     [key](const FwReasonText& text) { return text.key == key; });
    // Returning the key instead of an empty text is something callers build on: ResultText
    // compares the answer with the name it asked for and, when they are equal, writes number and
    // name through "RESULT_OTHER". An empty answer here would break that test.
    if (found == std::end(kTexts)) {
        return key;
    }
    // Only the exact text "de" selects German; "DE" or "de_DE" would get English. An empty text in
    // a row is returned as it is, with no switch to the other language, so a LINK_ key asked for
    // in English yields nothing.
    return language == "de" ? found->de : found->en;
}
