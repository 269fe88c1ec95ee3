#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// List of pointers that owns its items when asked to. The storage always holds
// N * (count / N + 1) slots: whole steps of N and one free slot at least, re-sized after
// every change of count so it shrinks as well as grows. No lock: users serialise.
template <typename T, int N>
class ZelObjectList {
    static_assert(N > 0, "growth step must be positive");

public:
    explicit ZelObjectList(bool owns) : owns_(owns), items_(N, nullptr) {}
    ZelObjectList(const ZelObjectList&) = delete;
    ZelObjectList& operator=(const ZelObjectList&) = delete;
    virtual ~ZelObjectList() { RemoveAll(); }

    // An owning list deletes every item; the list is then empty with storage for N.
    virtual void RemoveAll() {
        if (owns_) {
            for (int i = 0; i < count_; ++i) {
                delete items_[Slot(i)];
            }
        }
        std::fill(items_.begin(), items_.end(), nullptr);
        count_ = 0;
        Fit();
    }

    virtual ZelObjectList* ReservedHook(void* /*unused*/) { return this; }

    void Add(T* item) {
        Fit(count_ + 1);
        items_[Slot(count_)] = item;
        ++count_;
    }

    // Outside 0 to count - 1 nothing happens. The item is not deleted.
    void RemoveAt(int index) {
        if (index < 0 || index >= count_) {
            return;
        }
        std::copy(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
        --count_;
        items_[Slot(count_)] = nullptr;
        Fit();
    }

    // First position holding the pointer, -1 when absent.
    int IndexOf(const T* item) const {
        const auto end = items_.begin() + count_;
        const auto found = std::find(items_.begin(), end, item);
        return found == end ? -1 : static_cast<int>(found - items_.begin());
    }

    int GetCount() const { return count_; }
    T* GetAt(int index) const { return index >= 0 && index < count_ ? items_[Slot(index)] : nullptr; }
    int GetStorageSize() const { return static_cast<int>(items_.size()); }

private:
    static size_t Slot(int index) { return static_cast<size_t>(index); }

    // Re-sizes to the storage for count items; new slots are null, the items stay.
    void Fit(int count) {
        const size_t wanted = Slot((count / N + 1) * N);
        if (wanted != items_.size()) {
            items_.resize(wanted, nullptr);
            items_.shrink_to_fit();
        }
    }
    void Fit() { Fit(count_); }

    bool owns_;
    std::vector<T*> items_;  // slots at and past count_ are null
    int count_ = 0;
};
