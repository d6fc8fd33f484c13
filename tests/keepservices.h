#pragma once
// Keeps what a test replaces for its duration (a service struct, a hook table)
// and puts it back when the scope ends, so that the cases that follow in the
// same process find what was there before instead of an emptied struct.
//
//   KeepServices<VMediaLibServices> lib{mediaLibServices()};             // reached by reference
//   KeepServices<VPrePlanServices> plans{prePlanServices(), setPrePlanServices};  // getter and setter
//   auto layers = keepThroughUpdate<VLayerServices>(updateLayerServices, setLayerServices);
#include <functional>
#include <utility>

template <class T>
class KeepServices
{
public:
    // A struct the test assigns through a reference.
    explicit KeepServices(T& target)
        : m_saved(target), m_restore([&target](T saved) { target = std::move(saved); })
    {
    }
    // A struct behind a getter (its current value given here) and a setter.
    template <class Setter>
    KeepServices(T current, Setter set) : m_saved(std::move(current)), m_restore(std::move(set))
    {
    }
    KeepServices(KeepServices&& other) noexcept
        : m_saved(std::move(other.m_saved)), m_restore(std::exchange(other.m_restore, nullptr))
    {
    }
    KeepServices(const KeepServices&) = delete;
    KeepServices& operator=(const KeepServices&) = delete;
    KeepServices& operator=(KeepServices&&) = delete;
    ~KeepServices()
    {
        if (m_restore)
            m_restore(std::move(m_saved));
    }

    // Puts back what was there now (a tear-down that must not leave the
    // case's entries in place while it clears up); the end of the scope
    // puts it back again.
    void restore()
    {
        if (m_restore)
            m_restore(m_saved);
    }

    // What was there when the test took over.
    const T& saved() const { return m_saved; }

private:
    T m_saved;
    std::function<void(T)> m_restore;
};

// For a struct with only an update function (change some entries in place)
// and a setter: reads the current value through the update function.
template <class T, class Update, class Setter>
KeepServices<T> keepThroughUpdate(Update update, Setter set)
{
    T current;
    update([&current](T& now) { current = now; });
    return KeepServices<T>(std::move(current), std::move(set));
}
