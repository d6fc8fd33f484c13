#pragma once
// Objects used by devices that may be destroyed on engine threads while the
// process exits: made on first use and never destroyed themselves.

namespace pellumar {

template <class T> T& immortal()
{
    static T* object = new T;
    return *object;
}

} // namespace pellumar
