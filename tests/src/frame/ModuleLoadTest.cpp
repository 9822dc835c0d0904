// The module as the host sees it: loaded through the host's loader from a folder of its
// own, with and without its resource library beside it.

#include "KtEdCommandStack.h"
#include "KtRxModule.h"
#include "KtRxRegistry.h"
#include "KtUiMenu.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The module's texts when they are built, else the host tests' resource library in
// their place.
std::string resourceLibrarySource() {
    // Prefers the module's own built library; when it is absent, the path given by
    // BRISKO_TEST_MODULE_RES is used.
    fs::path own = fs::path(BRISKO_MODULE_DIR) / "libQmLayerAppsRes.so";
    return fs::exists(own) ? own.string() : std::string(BRISKO_TEST_MODULE_RES);
}

class ModuleFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces XXXXXX in the string's own buffer, so pattern then names the created
        // folder; a null return fails setup.
        std::string pattern = (fs::temp_directory_path() / "qm-module-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder_ = pattern;
        module_ = (folder_ / "libQmLayerApps.so").string();
        // Only the module is copied, so the folder starts without its resource library until
        // addResourceLibrary adds it.
        fs::copy_file(fs::path(BRISKO_MODULE_DIR) / "libQmLayerApps.so", module_);
    }
    void TearDown() override {
        // The copy is unloaded only if the host still lists it as loaded, since some tests unload
        // it themselves; the folder is then removed and errors are ignored.
        for (const std::string& path : ktrxLoadedModules())
            if (path == module_)
                ktrxUnloadModule(module_);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string addResourceLibrary() {
        std::string res = (folder_ / "libQmLayerAppsRes.so").string();
        // Placed beside the module, under the file name the module is given in this folder.
        fs::copy_file(resourceLibrarySource(), res);
        return res;
    }
    static KtEdCommandStack* commands() { return ktedRegCmds(); }

    TempSettingsHome settings_;
    fs::path folder_;
    std::string module_;
};

TEST_F(ModuleFolder, RegistersServiceAndCommandTableAndTakesThemBackOnUnload) {
    std::string resPath = addResourceLibrary();
    std::string message;
    // The loader's message is printed if the load fails.
    ASSERT_EQ(ktrxLoadModule(module_, &message), Morv::eOk) << message;
    EXPECT_TRUE(ktrxServiceIsRegistered("QmLayerApps"));

    // The library is opened separately so the expected local names can be read from it by id.
    void* res = LoadResourceDll(resPath.c_str());
    ASSERT_NE(res, nullptr);
    struct Expected {
        const char* name;
        int localId;
        int flags;
    };
    const Expected table[] = {
        {"LAYERSTATE", 6120, 0},   {"LAYERSTATESAVE", 6121, 0}, {"LAYFRZ", 6122, 0},
        {"LAYER", 6123, 1},        {"LAYERCLOSE", 6127, 5},     {"CLASSICLAYER", 6128, 1},
        {"LAYERPALETTE", 6129, 1},
    };
    std::vector<const KtEdCommand*> registered = commands()->commands("QMLAYERAPPS");
    // Commands are compared with the table by index, so registration order matters.
    ASSERT_EQ(registered.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(registered[i]->globalName(), table[i].name);
        EXPECT_EQ(registered[i]->localName(), ktrxLoadResourceString(res, table[i].localId));
        EXPECT_EQ(registered[i]->commandFlags(), table[i].flags);
        EXPECT_EQ(registered[i]->functionCode(), -1);
        EXPECT_EQ(registered[i]->resourceHandle(), nullptr);
    }
    FreeResourceDll(res);

    // The commands a user starts from a menu are in the host's Format menu, with icons.
    std::vector<std::string> menuCommands;
    // Every menu entry the host holds after the load is checked, not only the ones expected.
    for (const KtUiMenuCommand& entry : ktuiMenuCommands()) {
        EXPECT_EQ(entry.menu, "Format");
        EXPECT_FALSE(entry.label.empty());
        EXPECT_NE(entry.iconSvg.find("<svg"), std::string::npos) << entry.command;
        menuCommands.push_back(entry.command);
    }
    // Only three of the seven commands have menu entries, in this order.
    EXPECT_EQ(menuCommands, (std::vector<std::string>{"LAYER", "LAYERSTATE", "LAYFRZ"}));

    ASSERT_EQ(ktrxUnloadModule(module_), Morv::eOk);
    EXPECT_FALSE(ktrxServiceIsRegistered("QmLayerApps"));
    EXPECT_TRUE(commands()->commands("QMLAYERAPPS").empty());
    // Unloading also removes the menu entries.
    EXPECT_TRUE(ktuiMenuCommands().empty());
}

TEST_F(ModuleFolder, WithoutResourceLibraryIsRefusedAndRegistersNothing) {
    // The folder holds only the module, so the load is refused and nothing is left registered.
    EXPECT_EQ(ktrxLoadModule(module_), Morv::eRefused);
    EXPECT_FALSE(ktrxServiceIsRegistered("QmLayerApps"));
    EXPECT_TRUE(commands()->commands("QMLAYERAPPS").empty());
}

// The host quits (8) and then unloads (2): the second cleanup finds everything gone.
TEST_F(ModuleFolder, QuitThenUnloadCleansUpOnce) {
    addResourceLibrary();
    // The module is opened directly and its entry point is driven by hand, so quit and unload can
    // be sent one after the other.
    void* lib = dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<KtRxEntryPointFunction>(dlsym(lib, "ktrxEntryPoint"));
    auto version = reinterpret_cast<KtRxApiVersionFunction>(dlsym(lib, "ktrxGetApiVersion"));
    ASSERT_TRUE(entry && version);
    // The module must report exactly this API version.
    EXPECT_EQ(version(), 132251688);
    // Each of these exported names must be found in the opened library.
    for (const char* name : {"GetCuixManager", "MorvUpdateLayerMgrUIStyle", "LayerDialog",
                             "LayerStateSaveCmd", "LayIso", "LayUniso", "LayUnisoNew"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;

    int appHandle = 0;
    // appHandle is passed to every message, but its value is never checked.
    ASSERT_EQ(entry(KtRx::kLoadMsg, &appHandle), KtRx::kRetOK);
    EXPECT_EQ(commands()->commands("QMLAYERAPPS").size(), 7u);
    // Quit alone already removes the service and the commands.
    EXPECT_EQ(entry(KtRx::kQuitMsg, &appHandle), KtRx::kRetOK);
    EXPECT_FALSE(ktrxServiceIsRegistered("QmLayerApps"));
    EXPECT_TRUE(commands()->commands("QMLAYERAPPS").empty());
    EXPECT_EQ(entry(KtRx::kUnloadMsg, &appHandle), KtRx::kRetOK);
    EXPECT_FALSE(ktrxServiceIsRegistered("QmLayerApps"));
    // Loading again after a full cleanup starts from nothing.
    ASSERT_EQ(entry(KtRx::kLoadMsg, &appHandle), KtRx::kRetOK);
    EXPECT_EQ(commands()->commands("QMLAYERAPPS").size(), 7u);
    EXPECT_EQ(entry(KtRx::kUnloadMsg, &appHandle), KtRx::kRetOK);
    EXPECT_TRUE(commands()->commands("QMLAYERAPPS").empty());
    // The library is closed only after the last unload message, when nothing it registered
    // remains.
    dlclose(lib);
}

} // namespace
