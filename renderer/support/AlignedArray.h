#pragma once

#include <cstddef>
#include <new>
#include <utility>

// An owning, non-copyable array of trivially constructible elements on 64-byte
// aligned storage (what SIMD transforms want). Elements are left uninitialised.
template <typename T> class AlignedArray {
public:
    static constexpr std::align_val_t kAlignment{64};

    AlignedArray() = default;
    ~AlignedArray() { Release(); }
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    AlignedArray(AlignedArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_count(std::exchange(other.m_count, 0)) {}
    AlignedArray& operator=(AlignedArray&& other) noexcept {
        if (this != &other) {
            Release();
            m_data = std::exchange(other.m_data, nullptr);
            m_count = std::exchange(other.m_count, 0);
        }
        return *this;
    }

    // Replaces the contents by `count` uninitialised elements. Throws std::bad_alloc
    // and then holds nothing.
    void Allocate(std::size_t count) {
        Release();
        if (count == 0) {
            return;
        }
        m_data = static_cast<T*>(::operator new(count * sizeof(T), kAlignment));
        m_count = count;
    }

    // Frees the elements; the array is then empty.
    void Release() noexcept {
        if (m_data != nullptr) {
            ::operator delete(m_data, kAlignment);
        }
        m_data = nullptr;
        m_count = 0;
    }

    T* get() noexcept { return m_data; }
    const T* get() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_count; }
    explicit operator bool() const noexcept { return m_data != nullptr; }
    T& operator[](std::size_t i) noexcept { return m_data[i]; }
    const T& operator[](std::size_t i) const noexcept { return m_data[i]; }

private:
    T* m_data = nullptr;
    std::size_t m_count = 0;
};
