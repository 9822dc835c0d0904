/*
 * Drives module loading against the test module built with the tests. Each test loads it through
 * the free functions, the DynamicLinker service or the LOADMODULE and UNLOADMODULE commands. It
 * then checks the status, the refusal message, the registered service and command, the
 * loaded-module list and the message log the module keeps in the settings store. The fixture's
 * temporary settings home keeps that log and the start list separate for each test. TearDown quits
 * all modules, so each test begins with none loaded.
 */
#include "BriskoSettings.h"
#include "EdFixture.h"
#include "KtEdCommandStack.h"
#include "KtRxModule.h"
#include "KtRxRegistry.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The paths of both test modules come from build macros; kOldModule is the build the version test
// expects to be refused.
const std::string kModule = BRISKO_TEST_MODULE;
const std::string kOldModule = BRISKO_TEST_MODULE_OLD;

std::string resourceLibrary() {
    // Drops the last three characters of the module path and appends "Res.so", so
    // ".../ktTestModule.so" becomes ".../ktTestModuleRes.so" in the same folder; the path must end
    // in ".so" for this to hold.
    return kModule.substr(0, kModule.size() - 3) + "Res.so";
}

// The test module writes every message it receives to the settings store.
class ModuleTest : public ::testing::Test {
protected:
    // Quitting here unloads whatever a test left loaded, so the next test's load of the same path
    // is not refused as a duplicate.
    void TearDown() override { ktrxQuitModules(); }

    static std::string messagesSeen() {
        // When the module's key does not exist yet, open fails and the empty string comes back,
        // which the version test relies on to show the module never ran.
        BriskoRegKey key;
        std::string seen;
        if (key.open("Software\\BriskoTests\\TestModule") == Morv::eOk)
            key.getString("Messages", seen);
        return seen;
    }

    // Each test has its own settings home, so the message log, the Pinned flag and the start list
    // do not carry over from one test to the next.
    TempSettingsHome home;
};

TEST_F(ModuleTest, ALoadedModuleStartsWithItsResourcesAndGoesWhenUnloaded) {
    // Seeded with text so the check below shows that a successful load clears the message.
    std::string message = "stale";
    ASSERT_EQ(ktrxLoadModule(kModule, &message), Morv::eOk) << message;
    EXPECT_EQ(message, "");
    // Exactly one message reached the module while it loaded.
    EXPECT_EQ(messagesSeen(), "1;");
    EXPECT_TRUE(ktrxServiceIsRegistered("KtTestModule"));
    KtEdCommand* command = ktedRegCmds()->lookupGlobalCmd("TESTMODULECMD");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->localName(), "PROBEBEFEHL"); // read from its resource library
    // The loaded list holds the path exactly as it was given to the load.
    EXPECT_EQ(ktrxLoadedModules(), std::vector<std::string>{kModule});

    // A second load of the same path is refused with eDuplicateKey, and the module gets no further
    // message, so its log stays at one entry.
    EXPECT_EQ(ktrxLoadModule(kModule, &message), Morv::eDuplicateKey);
    EXPECT_NE(message.find("loaded already"), std::string::npos);
    EXPECT_EQ(messagesSeen(), "1;");

    // Unloading accepts the bare file name of a loaded module; the module gets one more message,
    // and its service and command go with it.
    EXPECT_EQ(ktrxUnloadModule("ktTestModule.so", &message), Morv::eOk);
    EXPECT_EQ(messagesSeen(), "1;2;");
    EXPECT_FALSE(ktrxServiceIsRegistered("KtTestModule"));
    EXPECT_EQ(ktedRegCmds()->lookupGlobalCmd("TESTMODULECMD"), nullptr);
    EXPECT_TRUE(ktrxLoadedModules().empty());
    // Once unloaded, even the full path is unknown and gives eKeyNotFound.
    EXPECT_EQ(ktrxUnloadModule(kModule, &message), Morv::eKeyNotFound);
}

TEST_F(ModuleTest, QuittingSendsEveryModuleItsLastMessage) {
    // Loads through the DynamicLinker registry entry rather than ktrxLoadModule; the entry must
    // cast to a linker before it is used.
    auto* linker = KtRxDynamicLinker::cast(ktrxSysRegistry()->at("DynamicLinker"));
    ASSERT_NE(linker, nullptr);
    ASSERT_EQ(linker->loadModule(kModule), Morv::eOk);
    ktrxQuitModules();
    // Quitting logs a different second message from unloading, 8 rather than 2, and still clears
    // the service and the loaded list.
    EXPECT_EQ(messagesSeen(), "1;8;");
    EXPECT_FALSE(ktrxServiceIsRegistered("KtTestModule"));
    EXPECT_TRUE(ktrxLoadedModules().empty());
}

TEST_F(ModuleTest, AModuleThatAsksToStayIsNotUnloadedButStillHearsTheHostQuit) {
    BriskoRegKey key;
    ASSERT_EQ(key.create("Software\\BriskoTests\\TestModule"), Morv::eOk);
    // With Pinned set before loading, an unload is refused with eRefused and the module stays in
    // the loaded list.
    ASSERT_EQ(key.setDword("Pinned", 1), Morv::eOk);
    ASSERT_EQ(ktrxLoadModule(kModule), Morv::eOk);
    std::string message;
    EXPECT_EQ(ktrxUnloadModule(kModule, &message), Morv::eRefused);
    EXPECT_NE(message.find("cannot be unloaded"), std::string::npos) << message;
    EXPECT_EQ(ktrxLoadedModules().size(), 1u);
    // Quitting still reaches the pinned module, whose log then matches that of a normal quit.
    ktrxQuitModules();
    EXPECT_EQ(messagesSeen(), "1;8;");
}

TEST_F(ModuleTest, AModuleForAnotherInterfaceVersionIsRefusedBeforeItRuns) {
    std::string message;
    // The old build is rejected with eInvalidInput, and its message must contain both numbers
    // checked below.
    EXPECT_EQ(ktrxLoadModule(kOldModule, &message), Morv::eInvalidInput);
    EXPECT_NE(message.find("132251687"), std::string::npos) << message;
    EXPECT_NE(message.find("132251688"), std::string::npos) << message;
    // An empty log shows the module received no message at all, so it was refused before it ran.
    EXPECT_EQ(messagesSeen(), "");
    EXPECT_TRUE(ktrxLoadedModules().empty());
}

TEST_F(ModuleTest, AModuleThatDoesNotAnswerZeroIsNotKept) {
    // Without its resource library beside it the module answers 3.
    std::string alone = home.folder() + "/ktTestModule.so";
    std::filesystem::copy_file(kModule, alone);
    std::string message;
    // The lone copy does run, since its log shows the first message, but its answer of 3 makes the
    // load eRefused; the message quotes the answer and the module is not kept in the list.
    EXPECT_EQ(ktrxLoadModule(alone, &message), Morv::eRefused);
    EXPECT_NE(message.find("answered 3"), std::string::npos) << message;
    EXPECT_EQ(messagesSeen(), "1;");
    EXPECT_TRUE(ktrxLoadedModules().empty());
}

TEST_F(ModuleTest, FilesThatAreNoModulesAreRefusedWithAReason) {
    std::string message;
    // The resource library is a shared object but not a module; a missing path and an empty path
    // also give eFileError, and for the missing one the message names the file.
    EXPECT_EQ(ktrxLoadModule(resourceLibrary(), &message), Morv::eFileError);
    EXPECT_NE(message.find("not a module"), std::string::npos) << message;
    EXPECT_EQ(ktrxLoadModule(home.folder() + "/missing.so", &message), Morv::eFileError);
    EXPECT_NE(message.find("missing.so"), std::string::npos) << message;
    EXPECT_EQ(ktrxLoadModule("", &message), Morv::eFileError);
}

TEST_F(ModuleTest, ResourceLibrariesLoadByAbsolutePathOnly) {
    // LoadResourceDll is given the absolute path that resourceLibrary builds.
    void* res = LoadResourceDll(resourceLibrary().c_str());
    ASSERT_NE(res, nullptr);
    // Id 6120 yields the same local name that TESTMODULECMD reports, and an id the library lacks
    // yields the empty string.
    EXPECT_EQ(ktrxLoadResourceString(res, 6120), "PROBEBEFEHL");
    EXPECT_EQ(ktrxLoadResourceString(res, 9999), "");

    // The current resource handle is global, so the previous one is put back so that later code
    // does not read from this library.
    void* previous = ktrxCurrentResourceHandle();
    ktrxSetCurrentResourceHandle(res);
    EXPECT_EQ(ktrxCurrentResourceHandle(), res);
    ktrxSetCurrentResourceHandle(previous);

    // A bare file name is refused even though that file exists beside the module; a missing path
    // and a null pointer are refused as well.
    EXPECT_EQ(LoadResourceDll("ktTestModuleRes.so"), nullptr);
    EXPECT_EQ(LoadResourceDll((home.folder() + "/missingRes.so").c_str()), nullptr);
    EXPECT_EQ(LoadResourceDll(nullptr), nullptr);
    EXPECT_TRUE(FreeResourceDll(res));
}

TEST_F(ModuleTest, TheStartListIsAUserSettingAndEachEntryIsTried) {
    // The missing entry comes first, to show that its failure does not stop the entry after it
    // from loading.
    std::vector<std::string> list = {home.folder() + "/missing.so", kModule};
    ASSERT_EQ(ktrxSetStartModules(list), Morv::eOk);
    EXPECT_EQ(ktrxStartModules(), list);
    std::vector<std::string> messages;
    // The one missing entry adds one message naming it, while kModule still loads.
    EXPECT_EQ(ktrxLoadStartModules(&messages), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing.so"), std::string::npos);
    EXPECT_EQ(ktrxLoadedModules(), std::vector<std::string>{kModule});

    ASSERT_EQ(ktrxSetStartModules({kModule}), Morv::eOk);
    EXPECT_EQ(ktrxStartModules(), std::vector<std::string>{kModule});
    // A second settings home stands for another user, whose start list does not contain the one
    // set above.
    TempSettingsHome otherUser;
    EXPECT_TRUE(ktrxStartModules().empty());
}

TEST_F(ModuleTest, ModulesAreLoadedAndUnloadedByCommand) {
    // CapturedOutput collects what the commands print, for the checks on out.text().
    CapturedOutput out;
    EXPECT_EQ(ktedCommandItems({"LOADMODULE", kModule}), kRtNorm) << out.text();
    EXPECT_EQ(ktrxLoadedModules(), std::vector<std::string>{kModule});
    // A refused load makes the command return kRtError and print the refusal, including the
    // numbers it names.
    EXPECT_EQ(ktedCommandItems({"LOADMODULE", kOldModule}), kRtError);
    EXPECT_NE(out.text().find("132251687"), std::string::npos) << out.text();

    out.clear();
    // With "?" first, the command's output includes the full path of the loaded module, and the
    // bare name after it then unloads the module.
    EXPECT_EQ(ktedCommandItems({"UNLOADMODULE", "?", "ktTestModule.so"}), kRtNorm);
    EXPECT_NE(out.text().find(kModule), std::string::npos) << out.text();
    EXPECT_TRUE(ktrxLoadedModules().empty());
    EXPECT_EQ(messagesSeen(), "1;2;");
    // Unloading a name that is no longer loaded fails the command.
    EXPECT_EQ(ktedCommandItems({"UNLOADMODULE", "ktTestModule.so"}), kRtError);
}

} // namespace
