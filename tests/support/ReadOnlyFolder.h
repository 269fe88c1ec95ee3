#pragma once

#include <filesystem>

namespace testsupport {

// Marks an existing folder read-only (r-x for all, so root counts it read-only too) until the
// end of the scope, as the folder of an installed program is.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        using std::filesystem::perms;
        std::filesystem::permissions(folder_, perms::owner_read | perms::owner_exec | perms::group_read |
                                                  perms::group_exec | perms::others_read |
                                                  perms::others_exec);
    }
    ~ReadOnlyFolder() {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::filesystem::path folder_;
};

}  // namespace testsupport
