#pragma once

#include <functional>
#include <utility>

// Two-way access to a value that someone else owns (a list a view shows):
// read() gives its current content, write() replaces it. Built from a plain
// reference, or from a pair of accessors when writes must notify observers.
template <typename T>
class Binding {
public:
    Binding(T &target)
        : m_read([&target] { return target; })
        , m_write([&target](const T &value) { target = value; })
    { }
    Binding(std::function<T()> read, std::function<void(const T &)> write)
        : m_read(std::move(read))
        , m_write(std::move(write))
    { }

    T read() const { return m_read(); }
    void write(const T &value) const { m_write(value); }

private:
    std::function<T()> m_read;
    std::function<void(const T &)> m_write;
};
