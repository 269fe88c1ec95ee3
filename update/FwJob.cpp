/*
 * Moves text in and out of the job record's fixed-size character arrays, with one bounded copy and
 * one bounded read for all fields.
 */
#include "update/FwJob.h"

#include <cstring>

namespace {

template <size_t N>
bool StoreText(char (&field)[N], std::string_view text) {
    // The NUL needs a byte too: a 256-byte field takes 255 characters and refuses 256.
    if (text.size() >= N) {
        return false;
    }
    std::memset(field, 0, N);
    text.copy(field, text.size());
    return true;
}

template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

}  // namespace

bool FwJob::SetHost(std::string_view text) {
    return StoreText(host, text);
}

bool FwJob::SetImagePath(std::string_view text) {
    return StoreText(imagePath, text);
}

std::string_view FwJob::Host() const {
    return TextOf(host);
}

std::string_view FwJob::ImagePath() const {
    return TextOf(imagePath);
}

std::string_view FwJob::SerialNo() const {
    return TextOf(serialNo);
}
