/*
 * Runs the minisign program for the tests that need real keys and signatures. MakeKey and Sign
 * build an argument list and pass it to Run, which looks the program up, waits for it to end and
 * records a test failure on a nonzero exit code. ReadFile and WriteFile move whole files
 * unchanged.
 */
#include "tests/cli/MinisignTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/ChildProcess.h"

namespace minisigntool {
namespace {

// The first folder in PATH with an entry of that name wins. Without PATH only /usr/bin is
// searched, and when nothing is found the bare name is returned.
std::string MinisignPath() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "minisign";
        if (std::filesystem::exists(candidate)) {
            return candidate.string();
        }
    }
    return "minisign";
}

bool Run(const std::vector<std::string>& arguments) {
    testsupport::ChildProcess minisign(MinisignPath(), arguments);
    const int code = minisign.Wait();
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
    // caller still gets false and can stop.
    EXPECT_EQ(code, 0) << "minisign failed (scripts/install-deps installs it): " << minisign.Errors();
    return code == 0;
}

}  // namespace

KeyPair MakeKey(const std::filesystem::path& folder, const std::string& name) {
    const KeyPair pair{(folder / (name + ".pub")).string(), (folder / (name + ".key")).string()};
    // -W: no password, so nothing asks on a terminal.
    return Run({"-G", "-W", "-p", pair.publicKey, "-s", pair.secretKey}) ? pair : KeyPair{};
}

bool Sign(const KeyPair& key, const std::string& file, const std::string& signature,
          const std::string& trusted_comment, bool legacy) {
    std::vector<std::string> arguments = {"-S", "-s", key.secretKey, "-m", file};
    if (!signature.empty()) {
        arguments.insert(arguments.end(), {"-x", signature});
    }
    if (!trusted_comment.empty()) {
        arguments.insert(arguments.end(), {"-t", trusted_comment});
    }
    if (legacy) {
        arguments.push_back("-l");
    }
    return Run(arguments);
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the line ends as they are, since signatures cover exact bytes. A file that
    // cannot be opened reads as an empty text.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace minisigntool
