#pragma once
// CreateInstance<T>: base of a process-wide object that its owner creates and
// destroys (a widget of the main window, for one). The constructor registers
// the object as T::instance(); the destructor clears it, so instance() is null
// before the object exists and after it is gone. Main thread only.

template <class T>
class CreateInstance
{
public:
    static T* instance() { return s_instance; }

protected:
    // These run while T is not yet (or no longer) constructed: the cast only
    // adjusts the address by the base's fixed offset, so the sanitizer's
    // dynamic-type check is off for the two of them.
    __attribute__((no_sanitize("vptr"))) CreateInstance() { s_instance = static_cast<T*>(this); }
    __attribute__((no_sanitize("vptr"))) ~CreateInstance()
    {
        if (s_instance == static_cast<T*>(this))
            s_instance = nullptr;
    }
    CreateInstance(const CreateInstance&) = delete;
    CreateInstance& operator=(const CreateInstance&) = delete;

private:
    static inline T* s_instance = nullptr;
};
