/*
 * Gives each class of the interface a single KtRxClass holding its name and a pointer to its
 * parent's, so kinship is tested by comparing object addresses along that chain. KtRxObject::isA
 * is virtual and each declared class overrides it to return its own desc(), so isKindOf answers
 * for the object's actual class. cast uses isKindOf before its static_cast and yields null
 * otherwise. KTRX_DEFINE_MEMBERS builds desc() as a function-local static, made on first call
 * after asking the parent's desc().
 */
#pragma once

#include <string>

// Run-time class information: each class of the host programming interface has one
// KtRxClass, reached through its static desc(); isKindOf walks the parent chain.
class KtRxClass {
public:
    KtRxClass(const char* name, const KtRxClass* parent) : name_(name), parent_(parent) {}
    const char* name() const { return name_; }
    const KtRxClass* myParent() const { return parent_; }
    // Compares by address, starting with this class itself; for a chain C to B to A,
    // C->isDerivedFrom(A) matches on the third step. A null other never matches, because the walk
    // stops at the first null parent.
    bool isDerivedFrom(const KtRxClass* other) const {
        for (const KtRxClass* c = this; c; c = c->parent_)
            if (c == other)
                return true;
        return false;
    }

private:
    const char* name_;
    // Null for a root class, which ends isDerivedFrom's walk.
    const KtRxClass* parent_;
};

class KtRxObject {
public:
    virtual ~KtRxObject() = default;
    static const KtRxClass* desc();
    virtual const KtRxClass* isA() const { return desc(); }
    // A null c gives false without calling isA.
    bool isKindOf(const KtRxClass* c) const { return c && isA()->isDerivedFrom(c); }
};

// Declares desc(), isA() and cast() for a class of the interface.
#define KTRX_DECLARE_MEMBERS(CLASS)                                                                \
public:                                                                                            \
    static const KtRxClass* desc();                                                                \
    const KtRxClass* isA() const override { return desc(); }                                       \
    static CLASS* cast(KtRxObject* o) {                                                            \
        return o && o->isKindOf(desc()) ? static_cast<CLASS*>(o) : nullptr;                        \
    }                                                                                              \
    static const CLASS* cast(const KtRxObject* o) {                                                \
        return o && o->isKindOf(desc()) ? static_cast<const CLASS*>(o) : nullptr;                  \
    }

// Defines desc() in one source file.
#define KTRX_DEFINE_MEMBERS(CLASS, PARENT)                                                         \
    const KtRxClass* CLASS::desc() {                                                               \
        static const KtRxClass c(#CLASS, PARENT::desc());                                          \
        return &c;                                                                                 \
    }
