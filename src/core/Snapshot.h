#pragma once

#include <memory>
#include <mutex>

// An immutable value published by the main thread and read by any thread: readers take one
// shared pointer and keep using it while the owner publishes a new value.
template <class T>
class TSnapshot
{
public:
    TSnapshot() : m_value(std::make_shared<const T>()) {}

    std::shared_ptr<const T> get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

    void publish(T value)
    {
        auto next = std::make_shared<const T>(std::move(value));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(next);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const T> m_value;
};
