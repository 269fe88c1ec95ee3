/*
 * Holds the name and created flag shared by the framework objects, and reads and writes the head
 * of their stream form. GetType is virtual, so the type name written or checked is that of the
 * actual class. A subclass with data of its own calls these stream methods first and then handles
 * its data, as ZelMemBuffer does.
 */
#include "_zel/zel_Object/ZelObject.h"

#include <cstring>

#include "_zel/storage/ZelStream.h"
#include "_zel/zel_Object/ZelResult.h"
#include "_zel/zel_Object/ZelTrace.h"

namespace {
constexpr const char* kModule = "_zel/zel_Object";

uint32_t TextBlockLength(const char* text) {
    // Counts the terminating zero, which ReadString insists on: "ZelMutex" gives 9.
    return static_cast<uint32_t>(std::strlen(text) + 1);
}
}  // namespace

ZelObjectType ZelObject::GetType() const {
    return ZelType::kObject;
}

bool ZelObject::IsCreated() const {
    return created_;
}

int ZelObject::Create(const char* name) {
    if (created_) {
        return ZelResult::kWrongState;
    }
    // The name must not be null, since std::string cannot be assigned from a null pointer.
    name_ = name;
    created_ = true;
    return ZelResult::kOk;
}

void ZelObject::Destroy() {
    created_ = false;
}

const char* ZelObject::GetName() const {
    return name_.c_str();
}

int ZelObject::WriteToStream(ZelStream& stream) {
    const char* type_name = GetTypeName(GetType());
    int result = stream.WriteBlock(type_name, TextBlockLength(type_name));
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    result = stream.WriteBlock(GetName(), TextBlockLength(GetName()));
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    return ZelResult::kOk;
}

int ZelObject::ReadFromStream(ZelStream& stream) {
    std::string type_name;
    const int result = stream.ReadString(type_name);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    // On a mismatch the type block has already been consumed, while the name block is still
    // unread.
    if (type_name != GetTypeName(GetType())) {
        return ZelResult::kStreamMismatch;
    }
    // ReadString changes its target only on success, so a failure here keeps the old name. The
    // created flag is not touched.
    return stream.ReadString(name_);
}
