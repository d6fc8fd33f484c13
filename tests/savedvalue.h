#pragma once
// Keeps a copy of a process-wide value (a service struct, a hook, a setting
// held in a static) and puts it back when the scope ends, so that a test that
// replaces it leaves the next test what it found.

#include <utility>

namespace TestEnv {

template <class T>
class SavedValue
{
public:
    explicit SavedValue(T& value) : m_value(value), m_saved(value) {}
    SavedValue(T& value, T replacement) : m_value(value), m_saved(std::move(value)) { m_value = std::move(replacement); }
    ~SavedValue() { m_value = std::move(m_saved); }
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

    const T& saved() const { return m_saved; }

private:
    T& m_value;
    T m_saved;
};

}  // namespace TestEnv
