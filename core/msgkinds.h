#pragma once
// The typed ids of the message bus. Each id in core/msgids.h is a constant of
// one of these types, which names the event the id always carries and the type
// of its payload; the bus's post, send and read calls take the payload type
// from the id, so a poster or a receiver of the wrong type does not compile.
//
//   PlainMsg        a payload-less QEvent (postMessage)
//   DataMsg<T>      a VDataEvent whose pointer holds a T: an object pointer,
//                   std::nullptr_t for an id that always carries null, or a
//                   bool or integer stored in the pointer itself (postData)
//   StringMsg<T>    a VStringDataEvent: a T as in DataMsg and a byte string
//                   (postString)
//   AnyMsg<T>       a VAnyDataEvent whose Any holds exactly a T (postAny)
//
// An id converts to its integer, the event type its receivers switch on
// (case MsgId::ProjectClosing:); the integers are the bus's ids as they stand.

#include <cstdint>
#include <type_traits>

namespace msgkinds {

template <class Tag>
struct TypedId
{
    int id;
    constexpr operator int() const { return id; }  // NOLINT: implicit, for switch and comparisons
};

struct PlainTag;
template <class T>
struct DataTag;
template <class T>
struct StringTag;
template <class T>
struct AnyTag;

// What a DataMsg or StringMsg may carry in the event's pointer.
template <class T>
inline constexpr bool pointerSized = std::is_pointer_v<T> || std::is_null_pointer_v<T> || std::is_same_v<T, bool>
                                     || (std::is_integral_v<T> && sizeof(T) <= sizeof(void*));

// The parameter type of a payload. A bool payload takes a bool only: a
// pointer or a number would convert to one silently.
struct ExactBool
{
    template <class U, std::enable_if_t<std::is_same_v<U, bool>, int> = 0>
    ExactBool(U v) : value(v)  // NOLINT: implicit on purpose
    {
    }
    operator bool() const { return value; }  // NOLINT: implicit on purpose
    bool value;
};
template <class T>
struct ArgOf
{
    using type = T;
};
template <>
struct ArgOf<bool>
{
    using type = ExactBool;
};
template <class T>
using Arg = typename ArgOf<T>::type;

template <class T>
void* toPointer(T value)
{
    static_assert(pointerSized<T>, "the payload of a data id fits in the event's pointer");
    if constexpr (std::is_pointer_v<T>)
        return const_cast<void*>(static_cast<const volatile void*>(value));
    else if constexpr (std::is_null_pointer_v<T>)
        return nullptr;
    else
        return reinterpret_cast<void*>(std::intptr_t(value));
}

template <class T>
T fromPointer(void* data)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<T>(data);
    else if constexpr (std::is_null_pointer_v<T>)
        return nullptr;
    else if constexpr (std::is_same_v<T, bool>)
        return data != nullptr;
    else
        return T(reinterpret_cast<std::intptr_t>(data));
}

}  // namespace msgkinds

using PlainMsg = msgkinds::TypedId<msgkinds::PlainTag>;
template <class T>
using DataMsg = msgkinds::TypedId<msgkinds::DataTag<T>>;
template <class T>
using StringMsg = msgkinds::TypedId<msgkinds::StringTag<T>>;
template <class T>
using AnyMsg = msgkinds::TypedId<msgkinds::AnyTag<T>>;

// An id where only its number matters: subscribing, unsubscribing, counting
// receivers. Lists of ids to subscribe to may hold plain integers.
struct MsgKey
{
    template <class Tag>
    constexpr MsgKey(msgkinds::TypedId<Tag> typed) : id(typed.id)  // NOLINT: implicit on purpose
    {
    }
    template <class I, std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>, int> = 0>
    constexpr MsgKey(I value) : id(int(value))  // NOLINT: implicit on purpose
    {
    }
    int id;
};
