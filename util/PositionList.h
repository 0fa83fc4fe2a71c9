#pragma once
// Internal to the text-replacement routines: the list of found positions of
// one ReplaceText call. Not part of the library's public face.
//
// The first 16 entries live inside the object, so a call with up to 16
// occurrences touches no heap for them. When an entry arrives while the list
// is full, the capacity grows by half of itself (16, 24, 36, 54, 81, ...): the
// first growth moves the entries to a heap block, later ones resize that
// block. The block is freed with the list.
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace util::detail {

class PositionList {
  public:
    // Offsets into the text (0-based); wide enough for any text in memory.
    using Entry = std::size_t;
    static constexpr std::size_t kLocalCapacity = 16;

    PositionList() = default;
    PositionList(const PositionList&) = delete;
    PositionList& operator=(const PositionList&) = delete;
    PositionList(PositionList&&) = delete;
    PositionList& operator=(PositionList&&) = delete;
    ~PositionList() = default;

    void Add(Entry position) {
        if (count_ == capacity_) Grow();
        data_[count_++] = position;
    }

    std::size_t Size() const { return count_; }
    std::size_t Capacity() const { return capacity_; }
    bool OnHeap() const { return heap_ != nullptr; }
    const Entry* begin() const { return data_; }
    const Entry* end() const { return data_ + count_; }
    Entry operator[](std::size_t i) const { return data_[i]; }

  private:
    struct FreeBlock {
        void operator()(Entry* p) const { std::free(p); }
    };

    void Grow() {
        const std::size_t newCapacity = capacity_ + capacity_ / 2;
        if (newCapacity > std::numeric_limits<std::size_t>::max() / sizeof(Entry)) {
            throw std::bad_alloc();
        }
        const std::size_t bytes = newCapacity * sizeof(Entry);
        if (!heap_) {
            std::unique_ptr<Entry, FreeBlock> block(static_cast<Entry*>(std::malloc(bytes)));
            if (!block) throw std::bad_alloc();
            std::memcpy(block.get(), local_.data(), count_ * sizeof(Entry));
            heap_ = std::move(block);
        } else {
            // realloc keeps the old block when it fails, so the list stays whole.
            auto* grown = static_cast<Entry*>(std::realloc(heap_.get(), bytes));
            if (!grown) throw std::bad_alloc();
            (void)heap_.release();
            heap_.reset(grown);
        }
        data_ = heap_.get();
        capacity_ = newCapacity;
    }

    std::array<Entry, kLocalCapacity> local_;
    std::unique_ptr<Entry, FreeBlock> heap_;
    Entry* data_ = local_.data();
    std::size_t count_ = 0;
    std::size_t capacity_ = kLocalCapacity;
};

}  // namespace util::detail
