#pragma once
// Positions keyed by 64-bit keys in one open-addressed array: no allocation
// per key, one probe run per look-up.

#include "korvane/mesh.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::detail {

// Non-negative 32-bit positions under 64-bit keys, probed linearly from the
// key's MixingHash in a power-of-two array that is never more than half full,
// so keys in arithmetic progression spread like any others.
class FlatIndex {
public:
    // Room for `expected` keys before the array first grows.
    explicit FlatIndex(std::size_t expected = 0) {
        if (expected > 0) rebuild(capacity_for(expected));
    }

    // The position stored under `key`; without one, `position` is stored
    // there and returned.
    std::int32_t find_or_add(std::uint64_t key, std::int32_t position) {
        if (2 * (size_ + 1) > slots_.size()) rebuild(capacity_for(size_ + 1));
        Slot& slot = slots_[slot_of(key)];
        if (slot.position < 0) {
            slot = Slot{key, position};
            ++size_;
        }
        return slot.position;
    }

    // The position stored under `key`, -1 when there is none.
    std::int32_t find(std::uint64_t key) const {
        return slots_.empty() ? -1 : slots_[slot_of(key)].position;
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::int32_t position = -1;  // -1: empty
    };

    // At least twice `count`, a power of two.
    static std::size_t capacity_for(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        return capacity;
    }

    // The slot that holds `key`, or the empty slot where it belongs.
    std::size_t slot_of(std::uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = MixingHash{}(key) & mask;
        while (slots_[at].position >= 0 && slots_[at].key != key) at = (at + 1) & mask;
        return at;
    }

    void rebuild(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.position >= 0) slots_[slot_of(slot.key)] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

}  // namespace korvane::detail
