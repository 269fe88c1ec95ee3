#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Owning list of element pointers. The slot array holds exactly (count / N + 1) * N slots
// after every change, so there is always a free null slot past the last element; a new
// list has no array until its first insertion or clearing.
template <typename T, int N>
class ObjectList {
    static_assert(N > 0, "growth step must be positive");

public:
    ObjectList() = default;
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;
    virtual ~ObjectList() { DeleteElements(); }

    virtual void Clear() {
        DeleteElements();
        slots_.assign(N, nullptr);
    }
    virtual ObjectList* ReservedHook(void* /*unused*/) { return this; }

    int32_t Count() const { return count_; }

    // Returns the element or null; with take set the caller owns it and it leaves the list.
    T* Get(int32_t index, bool take) {
        if (!InRange(index)) {
            return nullptr;
        }
        T* item = slots_[static_cast<size_t>(index)];
        if (take) {
            RemoveAt(index, false);
        }
        return item;
    }

    T* GetAt(int32_t index) const { return InRange(index) ? slots_[static_cast<size_t>(index)] : nullptr; }

    // The list owns the element from now on.
    void Add(T* item) {
        if (static_cast<size_t>(count_) >= slots_.size()) {
            slots_.resize(static_cast<size_t>(count_) + 1, nullptr);
        }
        slots_[static_cast<size_t>(count_)] = item;
        ++count_;
        Reallocate();
    }

    void RemoveAt(int32_t index, bool delete_item) {
        if (!InRange(index)) {
            return;
        }
        const auto at = static_cast<size_t>(index);
        if (delete_item) {
            delete slots_[at];
        }
        for (size_t i = at; i + 1 < static_cast<size_t>(count_); ++i) {
            slots_[i] = slots_[i + 1];
        }
        slots_[static_cast<size_t>(count_) - 1] = nullptr;
        --count_;
        Reallocate();
    }

    int32_t SlotCount() const { return static_cast<int32_t>(slots_.size()); }
    int32_t CapacityBytes() const { return SlotCount() * static_cast<int32_t>(sizeof(T*)); }
    static constexpr int32_t kStepBytes = N * static_cast<int32_t>(sizeof(T*));

private:
    bool InRange(int32_t index) const { return index >= 0 && index < count_; }

    void DeleteElements() {
        for (int32_t i = 0; i < count_; ++i) {
            delete slots_[static_cast<size_t>(i)];
        }
        count_ = 0;
    }

    void Reallocate() {
        const size_t wanted = static_cast<size_t>(count_ / N + 1) * N;
        if (wanted != slots_.size()) {
            slots_.resize(wanted, nullptr);
            slots_.shrink_to_fit();
        }
    }

    std::vector<T*> slots_;  // entries at and past count_ are null
    int32_t count_ = 0;
};
