#pragma once

#include <utility>

// One module-wide object: null when absent, owned here, and deleted as the type it was
// stored with. The frame owns objects of later subsystems (reactors, the palette set)
// without knowing their classes.
class QmModuleObject {
public:
    QmModuleObject() = default;
    ~QmModuleObject() { destroy(); }
    QmModuleObject(const QmModuleObject&) = delete;
    QmModuleObject& operator=(const QmModuleObject&) = delete;

    // Takes obj (which may be null) in place of what was held, which is deleted.
    template <class T> void reset(T* obj) {
        destroy();
        if (obj) {
            object_ = obj;
            deleter_ = [](void* p) { delete static_cast<T*>(p); };
        }
    }
    // The object, seen as the type it was stored with.
    template <class T> T* get() const { return static_cast<T*>(object_); }
    bool isNull() const { return object_ == nullptr; }
    // Deletes the object once and leaves the slot null; harmless when already null.
    void destroy() {
        void* obj = std::exchange(object_, nullptr);
        void (*deleter)(void*) = std::exchange(deleter_, nullptr);
        if (obj && deleter)
            deleter(obj);
    }

private:
    void* object_ = nullptr;
    void (*deleter_)(void*) = nullptr;
};
