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
    CreateInstance() { s_instance = static_cast<T*>(this); }
    ~CreateInstance()
    {
        if (s_instance == static_cast<T*>(this))
            s_instance = nullptr;
    }
    CreateInstance(const CreateInstance&) = delete;
    CreateInstance& operator=(const CreateInstance&) = delete;

private:
    static inline T* s_instance = nullptr;
};
