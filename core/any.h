#pragma once
// A shared, type-erased value: the payload of bus events and the result of
// commands. Copying the handle shares the held value; it is read back only as
// exactly the type it was made from.

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

class Any
{
public:
    struct bad_cast_exception
    {
    };

    struct place_holder
    {
        virtual void* address() = 0;
        virtual const std::type_info& heldType() const = 0;

    protected:
        ~place_holder() = default;  // destroyed through the shared pointer's own deleter
    };

    template <typename T>
    struct concreate_place_holder final : place_holder
    {
        template <typename U>
        explicit concreate_place_holder(U&& v) : value(std::forward<U>(v)) {}
        void* address() override { return &value; }
        const std::type_info& heldType() const override { return typeid(T); }
        T value;
    };

    Any() = default;

    template <typename T, typename D = std::decay_t<T>,
              typename = std::enable_if_t<!std::is_same_v<D, Any>>>
    Any(T&& value)  // NOLINT: implicit on purpose, a payload is written as a plain value
        : m_content(std::make_shared<concreate_place_holder<D>>(std::forward<T>(value)))
    {
    }

    bool isEmpty() const { return !m_content; }

    const std::type_info& type() const { return m_content ? m_content->heldType() : typeid(void); }

    template <typename T>
    T& cast() const
    {
        if (!m_content || m_content->heldType() != typeid(T))
            throw bad_cast_exception{};
        return *static_cast<T*>(m_content->address());
    }

    // Number of handles sharing the held value (0 for an empty Any).
    long useCount() const { return m_content.use_count(); }

private:
    std::shared_ptr<place_holder> m_content;
};
