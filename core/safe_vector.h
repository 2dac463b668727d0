// A growable array whose lowest logical index (its base) is fixed when it is
// built. Element i lives at position i - base; the base may be negative, as
// for the shell bounds that start at -1. Copies carry the base.
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace trirefine {

template <typename T>
class SafeVector {
public:
    SafeVector() = default;
    explicit SafeVector(std::size_t count, const T& value = T(), int base = 0)
        : items_(count, value), base_(base) {}

    int base() const { return base_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Highest valid logical index (base - 1 when empty).
    int last() const { return base_ + static_cast<int>(items_.size()) - 1; }

    T& operator[](int i) {
        assert(i >= base_ && i - base_ < static_cast<int>(items_.size()));
        return items_[static_cast<std::size_t>(i - base_)];
    }
    const T& operator[](int i) const {
        assert(i >= base_ && i - base_ < static_cast<int>(items_.size()));
        return items_[static_cast<std::size_t>(i - base_)];
    }

    void push_back(const T& x) { items_.push_back(x); }
    void push_back(T&& x) { items_.push_back(std::move(x)); }
    template <typename It>
    void append(It first, It last) {
        items_.insert(items_.end(), first, last);
    }
    // Removes every element; the base and the storage stay.
    void clear() { items_.clear(); }
    void reserve(std::size_t n) { items_.reserve(n); }
    std::size_t capacity() const { return items_.capacity(); }
    // Grows or shrinks at the end; the base stays.
    void resize(std::size_t n) { items_.resize(n); }
    // Gives the array a new shape in place, reusing its storage.
    void assign(std::size_t count, const T& value, int base) {
        items_.assign(count, value);
        base_ = base;
    }

    T* data() { return items_.data(); }
    const T* data() const { return items_.data(); }
    typename std::vector<T>::iterator begin() { return items_.begin(); }
    typename std::vector<T>::iterator end() { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const { return items_.end(); }
    typename std::vector<T>::const_reverse_iterator rbegin() const { return items_.rbegin(); }
    typename std::vector<T>::const_reverse_iterator rend() const { return items_.rend(); }

private:
    std::vector<T> items_;
    int base_ = 0;
};

}  // namespace trirefine
