/*
 * Tests a stand-alone KtEdCommandStack: commands registered in named groups, lookups by global or
 * local name regardless of case, the meaning of typed prefixes, a later group shadowing an earlier
 * one, input checks and removal. The fixture fills one stack with three host commands and two
 * module commands that have different handlers, so a found command's functionAddr shows which
 * registration answered. A last test covers the editor's reactor list, where a reactor removes
 * itself and another one while the editor is notifying it.
 */
#include "KtEdCommandStack.h"
#include "KtEdEditorReactor.h"

#include <gtest/gtest.h>

namespace {

// The two handlers do nothing; they differ only in address, which identifies the group a found
// command came from.
void handlerA() {}
void handlerB() {}

// A command stack of its own, so that nothing leaks into the host's.
class CommandStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // -LAYER and LAYER are separate commands, each with its own local name.
        ASSERT_EQ(stack.addCommand("HOSTCMDS", "-LAYER", "-SCHICHT", KtEd::kModal, handlerA),
                  Morv::eOk);
        ASSERT_EQ(stack.addCommand("HOSTCMDS", "LAYER", "SCHICHT", KtEd::kModal, handlerA),
                  Morv::eOk);
        // ZOOM has no local name and is the one transparent host command.
        ASSERT_EQ(stack.addCommand("HOSTCMDS", "ZOOM", "", KtEd::kTransparent, handlerA),
                  Morv::eOk);
        ASSERT_EQ(stack.addCommand("MODCMDS", "LAYFRZ", "EBFRIER", KtEd::kModal, handlerB),
                  Morv::eOk);
        // The flags are ORed together; the first test reads them back as 5.
        ASSERT_EQ(stack.addCommand("MODCMDS", "LAYERCLOSE", "EBZU",
                                   KtEd::kTransparent | KtEd::kRedraw, handlerB),
                  Morv::eOk);
    }
    KtEdCommandStack stack;
};

TEST_F(CommandStackTest, CommandsAreFoundByGlobalAndLocalNameWithoutRegardToCase) {
    KtEdCommand* c = stack.lookupGlobalCmd("layfrz");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->globalName(), "LAYFRZ");
    EXPECT_EQ(c->localName(), "EBFRIER");
    EXPECT_EQ(c->groupName(), "MODCMDS");
    EXPECT_EQ(c->functionAddr(), &handlerB);
    // lookupGlobalCmd matches only global names and lookupLocalCmd matches only local names, while
    // lookupCmd accepts either form.
    EXPECT_EQ(stack.lookupLocalCmd("ebfrier"), c);
    EXPECT_EQ(stack.lookupGlobalCmd("EBFRIER"), nullptr);
    EXPECT_EQ(stack.lookupLocalCmd("LAYFRZ"), nullptr);
    EXPECT_EQ(stack.lookupCmd("Ebfrier"), c);
    EXPECT_EQ(stack.lookupCmd("LayFrz"), c);
    // A lookup that names a group finds only commands in that group, and the group name is also
    // compared without regard to case.
    EXPECT_EQ(stack.lookupGlobalCmd("LAYFRZ", "HOSTCMDS"), nullptr);
    EXPECT_EQ(stack.lookupGlobalCmd("LAYFRZ", "modcmds"), c);
    EXPECT_EQ(stack.lookupGlobalCmd("LAYERCLOSE")->commandFlags(), 5);
    EXPECT_TRUE(stack.lookupGlobalCmd("LAYERCLOSE")->isTransparent());
}

TEST_F(CommandStackTest, TypedNamesReadTheirPrefixes) {
    struct Case {
        const char* typed;
        const char* global; // null: nothing answers
        bool transparent;
        bool globalOnly;
    };
    // A leading apostrophe sets transparent and a leading underscore sets globalOnly, so
    // "_SCHICHT" finds nothing because SCHICHT is a local name. A hyphen is kept when a command
    // with the hyphen exists ("-layer" finds -LAYER) and is dropped otherwise ("-ZOOM" finds
    // ZOOM). transparent reflects only the apostrophe, not the command's flags. A bare "_" still
    // sets globalOnly.
    const Case cases[] = {
        {"schicht", "LAYER", false, false}, {"_LAYER", "LAYER", false, true},
        {"_SCHICHT", nullptr, false, true}, {"-layer", "-LAYER", false, false},
        {"_-LAYER", "-LAYER", false, true}, {"-SCHICHT", "-LAYER", false, false},
        {"'ZOOM", "ZOOM", true, false},     {"'_zoom", "ZOOM", true, true},
        {"-ZOOM", "ZOOM", false, false},    {"-LAYFRZ", "LAYFRZ", false, false},
        {"NOSUCH", nullptr, false, false},  {"-", nullptr, false, false},
        {"_", nullptr, false, true},        {"", nullptr, false, false},
    };
    for (const Case& c : cases) {
        KtEdTypedCommand t = stack.lookupTyped(c.typed);
        if (c.global) {
            ASSERT_NE(t.command, nullptr) << c.typed;
            EXPECT_EQ(t.command->globalName(), c.global) << c.typed;
        } else {
            EXPECT_EQ(t.command, nullptr) << c.typed;
        }
        EXPECT_EQ(t.transparent, c.transparent) << c.typed;
        EXPECT_EQ(t.globalOnly, c.globalOnly) << c.typed;
    }
}

TEST_F(CommandStackTest, ALaterGroupOverridesAnEarlierOneUntilItGoes) {
    // OVERRIDE was added after HOSTCMDS, so its LAYER answers the lookup. Removing the group,
    // named here in lowercase, brings back the host's LAYER.
    ASSERT_EQ(stack.addCommand("OVERRIDE", "LAYER", "", KtEd::kModal, handlerB), Morv::eOk);
    EXPECT_EQ(stack.lookupGlobalCmd("LAYER")->groupName(), "OVERRIDE");
    EXPECT_EQ(stack.removeGroup("override"), Morv::eOk);
    EXPECT_EQ(stack.lookupGlobalCmd("LAYER")->groupName(), "HOSTCMDS");
}

TEST_F(CommandStackTest, NamesAreUniqueWithinAGroupAndInputIsChecked) {
    // added starts as a non-null marker, so the test can see a failed add set it back to nullptr.
    KtEdCommand* added = reinterpret_cast<KtEdCommand*>(1);
    // "layfrz" clashes with LAYFRZ in the same group even though the case differs.
    EXPECT_EQ(stack.addCommand("MODCMDS", "layfrz", "", 0, handlerA, nullptr, -1, nullptr, &added),
              Morv::eDuplicateKey);
    EXPECT_EQ(added, nullptr);
    // A new global name is still refused when its local name "ebzu" is already used by LAYERCLOSE
    // in the group.
    EXPECT_EQ(stack.addCommand("MODCMDS", "OTHER", "ebzu", 0, handlerA), Morv::eDuplicateKey);
    // An empty group name, a null global name or a null handler is refused, but a null local name
    // is accepted and stored as "".
    EXPECT_EQ(stack.addCommand("", "X", "", 0, handlerA), Morv::eInvalidInput);
    EXPECT_EQ(stack.addCommand("G", nullptr, "", 0, handlerA), Morv::eInvalidInput);
    EXPECT_EQ(stack.addCommand("G", "X", "", 0, nullptr), Morv::eInvalidInput);
    EXPECT_EQ(stack.addCommand("G", "X", nullptr, 0, handlerA, nullptr, -1, nullptr, &added),
              Morv::eOk);
    EXPECT_EQ(added, stack.lookupGlobalCmd("X"));
    EXPECT_EQ(added->localName(), "");
}

TEST_F(CommandStackTest, RemovingACommandOrAGroupTwiceIsHarmless) {
    // The first removal succeeds whatever the case; the second reports eKeyNotFound, and the local
    // name goes with the command, leaving LAYERCLOSE alone in MODCMDS.
    EXPECT_EQ(stack.removeCmd("modcmds", "layfrz"), Morv::eOk);
    EXPECT_EQ(stack.removeCmd("MODCMDS", "LAYFRZ"), Morv::eKeyNotFound);
    EXPECT_EQ(stack.lookupCmd("EBFRIER"), nullptr);
    EXPECT_EQ(stack.commands("MODCMDS").size(), 1u);

    EXPECT_EQ(stack.removeGroup("MODCMDS"), Morv::eOk);
    EXPECT_EQ(stack.removeGroup("MODCMDS"), Morv::eKeyNotFound);
    EXPECT_EQ(stack.removeCmd("MODCMDS", "LAYERCLOSE"), Morv::eKeyNotFound);
    EXPECT_EQ(stack.lookupGlobalCmd("LAYERCLOSE"), nullptr);
    EXPECT_EQ(stack.groupNames(), std::vector<std::string>{"HOSTCMDS"});
    // Only the three HOSTCMDS commands remain.
    EXPECT_EQ(stack.commands().size(), 3u);
}

// Removes itself, and another reactor, while it is being told of a command.
class LeavingReactor : public KtEdEditorReactor {
public:
    // The reactor removes itself and then, if set, the other reactor, while the editor is still
    // working through its reactor list.
    void commandWillStart(const char* name) override {
        seen += name;
        ktedEditor()->removeReactor(this);
        if (other)
            ktedEditor()->removeReactor(other);
    }
    KtEdEditorReactor* other = nullptr;
    std::string seen;
};

TEST(EditorReactors, AReactorRemovedDuringANotificationHearsNoMoreOfIt) {
    LeavingReactor first, second;
    first.other = &second;
    ktedEditor()->addReactor(&first);
    ktedEditor()->addReactor(&second);
    // The second add of first is ignored, so first is in the list only once.
    ktedEditor()->addReactor(&first); // added once only
    ktedEditor()->fireCommandWillStart("LAYER");
    EXPECT_EQ(first.seen, "LAYER");
    // first removes second before second's turn comes, so second's handler never runs.
    EXPECT_EQ(second.seen, "");
    EXPECT_FALSE(ktedEditor()->hasReactor(&first));
    EXPECT_FALSE(ktedEditor()->hasReactor(&second));
}

} // namespace
