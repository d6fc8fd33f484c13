#pragma once
// The two kinds of process-wide objects.
//
// Instance<T>: base of singletons whose one object is a function-local static,
// constructed with T's default constructor on the first call of T::instance()
// (thread-safe one-time construction) and destroyed at process exit in the
// reverse order of construction.
//
// onceOnlyInstance<T>(make): the once-only heap accessor. The first call
// creates the object with make() and every later call returns the same
// pointer; the object is never destroyed. When the constructor throws, the
// allocation is released, the exception reaches the caller and the next call
// tries again. Use it from the class's own static instance():
//
//     VMsgEngine* VMsgEngine::instance()
//     {
//         return onceOnlyInstance<VMsgEngine>([] { return new VMsgEngine; });
//     }
//
// A toolkit object made by either accessor belongs to the thread of the first
// call.

template <class T>
class Instance
{
public:
    static T* instance()
    {
        static T object;
        return &object;
    }

protected:
    Instance() = default;
    ~Instance() = default;
};

// One static per call site (each lambda has its own type), so the object lives
// once even when the accessor is inlined into several units.
template <class T, class Make>
T* onceOnlyInstance(Make make)
{
    static T* const object = make();
    return object;
}
