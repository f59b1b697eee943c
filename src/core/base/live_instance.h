#pragma once

#include <QtGlobal>

// The one live object of a class, in the way QCoreApplication::instance() is
// one: the object becomes current when it is made and stops being current when
// it goes. Whoever owns it (the program's start-up, or a test) decides how
// long it lives, so there is nothing to put back between one test and the
// next, and no setter through which one part of the program could swap it
// behind another's back.
//
//   class Store : public LiveInstance<Store> { ... };
//   Store store;                 // the program's, or a test's own
//   Store::live()                // the store, or nullptr while there is none
//
// A second object made while the first lives takes over until it goes; then
// the first is current again, so such objects go in the reverse order of
// their making (a test that simulates a restart makes the new program's
// object after the old one is gone).
template <class T>
class LiveInstance {
public:
    // The cast is made here, on an object that is whole: while the base is
    // being made or undone the object is not yet (or no longer) a T.
    static T *live() { return static_cast<T *>(s_live); }
    // The live object for an accessor that cannot go on without one: with
    // none the program stops, naming the class whose owner is missing.
    static T *requireLive(const char *name)
    {
        T *object = live();
        if (!object)
            qFatal("%s: none lives (the program's CoreServices, or a test's, holds it)", name);
        return object;
    }

    LiveInstance(const LiveInstance &) = delete;
    LiveInstance &operator=(const LiveInstance &) = delete;

protected:
    LiveInstance()
        : m_previous(s_live)
    {
        s_live = this;
    }
    ~LiveInstance()
    {
        if (s_live == this)
            s_live = m_previous;
    }

private:
    LiveInstance *m_previous;
    static inline LiveInstance *s_live = nullptr;
};
