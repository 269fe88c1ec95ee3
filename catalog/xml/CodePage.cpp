/*
 * Converts text between UTF-8 and the character set of the current locale through iconv.
 * ConvertCodeSet returns the text unchanged where no conversion is needed or iconv does not know
 * the pair; otherwise a Converter made for this one call does the work. Characters that cannot be
 * converted become '?', so a conversion never fails as a whole.
 */
#include "catalog/xml/CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "catalog/xml/TextCompare.h"

namespace xml {

namespace {

constexpr char kReplacement = '?';
constexpr const char* kUtf8 = "UTF-8";

// iconv_t of glibc is a pointer; (iconv_t)-1 marks a failed open.
bool IsOpen(iconv_t cd) {
    return cd != reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));
}

bool IsUtf8Name(std::string_view code_set) {
    return EqualsNoCase(code_set, "UTF-8") || EqualsNoCase(code_set, "UTF8");
}

class Converter {
public:
    // iconv_open takes the target first, the reverse of this constructor's order.
    Converter(const char* from_code, const char* to_code)
        : cd_(iconv_open(to_code, from_code)), from_utf8_(IsUtf8Name(from_code)) {}
    ~Converter() {
        if (IsOpen(cd_)) {
            iconv_close(cd_);
        }
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return IsOpen(cd_); }

    std::string Run(std::string_view text) {
        std::string out;
        out.reserve(text.size());
        char* in = const_cast<char*>(text.data());  // iconv's interface is not const-correct
        size_t in_left = text.size();
        std::array<char, 256> chunk{};
        while (in_left > 0) {
            char* dst = chunk.data();
            size_t dst_left = chunk.size();
            const size_t done = iconv(cd_, &in, &in_left, &dst, &dst_left);
            // Output is saved before the error check, because iconv may have converted part of the
            // input before it stopped.
            out.append(chunk.data(), chunk.size() - dst_left);
            // E2BIG only means that the chunk is full. iconv has moved the input pointer on, so
            // the next pass continues there with an empty chunk.
            if (done != static_cast<size_t>(-1) || errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL: one character the target lacks, or a broken one.
            out.push_back(kReplacement);
            SkipCharacter(in, in_left);
        }
        char* dst = chunk.data();
        size_t dst_left = chunk.size();
        // A call without input writes the closing bytes that some stateful encodings need.
        iconv(cd_, nullptr, nullptr, &dst, &dst_left);
        out.append(chunk.data(), chunk.size() - dst_left);
        return out;
    }

private:
    // Skips one byte, and from UTF-8 also the continuation bytes of its sequence.
    void SkipCharacter(char*& in, size_t& in_left) const {
        ++in;
        --in_left;
        // Continuation bytes have the form 10xxxxxx. For the euro sign, E2 82 AC, the first byte
        // is skipped above and the other two here, so it gives one '?' and not three.
        while (from_utf8_ && in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
            ++in;
            --in_left;
        }
    }

    iconv_t cd_;
    const bool from_utf8_;
};

}  // namespace

std::string ConvertCodeSet(std::string_view text, const char* from_code, const char* to_code) {
    // The second test is needed because "UTF-8" and "UTF8" differ as text but name the same set.
    if (text.empty() || EqualsNoCase(from_code, to_code) || (IsUtf8Name(from_code) && IsUtf8Name(to_code))) {
        return std::string(text);
    }
    Converter converter(from_code, to_code);
    if (!converter.Ok()) {
        return std::string(text);
    }
    return converter.Run(text);
}

std::string Utf8ToLocal(std::string_view utf8) {
    // The result follows the locale set through setlocale; until the program sets one, the "C"
    // locale applies.
    return ConvertCodeSet(utf8, kUtf8, nl_langinfo(CODESET));
}

std::string LocalToUtf8(std::string_view local) {
    return ConvertCodeSet(local, nl_langinfo(CODESET), kUtf8);
}

}  // namespace xml
