// A first-in first-out queue on one vector: a push allocates only while the
// queue grows past what it has held before, never per element (a deque of
// 350-byte frames allocates a block for every frame).
#pragma once

#include <cstddef>
#include <vector>

namespace gin {

template <class T>
class Fifo {
  public:
    bool empty() const { return head_ == items_.size(); }
    std::size_t size() const { return items_.size() - head_; }
    T& front() { return items_[head_]; }
    const T& front() const { return items_[head_]; }
    T& back() { return items_.back(); }
    const T& back() const { return items_.back(); }
    void push_back(const T& item) {
        Compact();
        items_.push_back(item);
    }
    T& emplace_back() {
        Compact();
        return items_.emplace_back();
    }
    void pop_back() {
        items_.pop_back();
        if (head_ == items_.size()) clear();
    }
    void pop_front() {
        if (++head_ == items_.size()) clear();
    }
    void clear() {
        items_.clear();
        head_ = 0;
    }

  private:
    // Taken items are dropped from the front once they are most of the vector.
    void Compact() {
        if (head_ >= 64 && 2 * head_ >= items_.size()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    std::vector<T> items_;
    std::size_t head_ = 0;
};

}  // namespace gin
