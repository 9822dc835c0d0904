/*
 * Checks the runtime object registry: a KtRxDictionary owns what it holds and hands a replaced or
 * removed object back to the caller, the system registry holds named entries whose classes are
 * checked through cast and isKindOf, and services register once under an exact name. Counted
 * objects bump a shared counter in their destructor, so deletions done by the dictionary itself
 * show in the count.
 */
#include "KtEdCommandStack.h"
#include "KtRxRegistry.h"

#include <gtest/gtest.h>

namespace {

// Counts its own deletion, so that a test sees who deleted it.
class Counted : public KtRxObject {
public:
    explicit Counted(int& deleted) : deleted_(deleted) {}
    ~Counted() override { ++deleted_; }

private:
    // A reference, so the counter must outlive every Counted built on it; the test keeps it
    // outside the block that holds the dictionary.
    int& deleted_;
};

TEST(RxDictionary, OwnsWhatItHoldsUntilItIsHandedBack) {
    int deleted = 0;
    {
        KtRxDictionary dict;
        auto* a = new Counted(deleted);
        auto* b = new Counted(deleted);
        EXPECT_EQ(dict.atPut("A", a), nullptr);
        EXPECT_EQ(dict.atPut("A", a), nullptr); // the same object again hands nothing back
        EXPECT_EQ(dict.atPut("A", b), a);       // the replaced object is the caller's
        delete a;
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(dict.at("A"), b);
        EXPECT_EQ(dict.at("a"), nullptr); // program names compare exactly
        EXPECT_EQ(dict.atPut(nullptr, b), nullptr);
        dict.atPut("C", new Counted(deleted));
        EXPECT_EQ(dict.keys(), (std::vector<std::string>{"A", "C"}));
        EXPECT_EQ(dict.numEntries(), 2u);
    }
    // Three deletions: a by the test, then b and the "C" object by the dictionary's destructor at
    // the end of the block.
    EXPECT_EQ(deleted, 3);
}

TEST(SystemRegistry, HoldsTheLinkerTheServicesAndTheCommandStackAsTheirClasses) {
    KtRxDictionary* registry = ktrxSysRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_NE(KtRxDynamicLinker::cast(registry->at("DynamicLinker")), nullptr);
    EXPECT_NE(KtRxDictionary::cast(registry->at("ServiceDictionary")), nullptr);
    KtRxObject* commands = registry->at("MORV_REGISTERED_COMMANDS");
    ASSERT_NE(commands, nullptr);
    EXPECT_TRUE(commands->isKindOf(KtEdCommandStack::desc()));
    EXPECT_FALSE(commands->isKindOf(KtRxDictionary::desc()));
    // The command stack is not a dictionary, so the cast gives null instead of a wrongly typed
    // pointer.
    EXPECT_EQ(KtRxDictionary::cast(commands), nullptr);
    EXPECT_EQ(ktedRegCmds(), commands);
    EXPECT_STREQ(KtEdCommandStack::desc()->name(), "KtEdCommandStack");
}

TEST(Services, RegisterOnceAndGoWhenUnregistered) {
    ASSERT_FALSE(ktrxServiceIsRegistered("ProbeService"));
    KtRxService* s = ktrxRegisterService("ProbeService");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), "ProbeService");
    EXPECT_TRUE(ktrxServiceIsRegistered("ProbeService"));
    // A second registration of a present name gives null and leaves the first service in place.
    EXPECT_EQ(ktrxRegisterService("ProbeService"), nullptr);
    EXPECT_FALSE(ktrxServiceIsRegistered("probeservice"));

    // A module takes its service out of the dictionary and deletes it itself.
    auto* services = KtRxDictionary::cast(ktrxSysRegistry()->at("ServiceDictionary"));
    KtRxObject* removed = services->remove("ProbeService");
    EXPECT_EQ(removed, s);
    delete removed;
    EXPECT_FALSE(ktrxServiceIsRegistered("ProbeService"));
    EXPECT_EQ(services->remove("ProbeService"), nullptr);

    ASSERT_NE(ktrxRegisterService("ProbeService"), nullptr);
    EXPECT_EQ(ktrxUnregisterService("ProbeService"), Morv::eOk);
    EXPECT_EQ(ktrxUnregisterService("ProbeService"), Morv::eKeyNotFound);
}

} // namespace
