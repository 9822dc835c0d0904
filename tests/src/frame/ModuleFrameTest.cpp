// The frame's own steps, run on the copy of the module that the test program carries.

#include "BriskoSettings.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtEdEditorReactor.h"
#include "KtEdLayerTableChanges.h"
#include "KtEdSysVar.h"
#include "KtRxModule.h"
#include "KtRxRegistry.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmLayerCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the names of Tracked objects in the order their destructors ran; it is shared by all tests
// here and cleared by reset.
std::vector<std::string> deleted;

// Records its name in deleted when destroyed, letting a test see when, and in what order, the
// module's objects are deleted.
struct Tracked {
    explicit Tracked(std::string name) : name_(std::move(name)) {}
    ~Tracked() { deleted.push_back(name_); }
    std::string name_;
};

// Counts how often an object maker ran; reset sets it back to zero.
int makerCalls = 0;

// The module's one owner lives as long as the program; each test starts it afresh, as
// unloaded, whatever the tests before left in it, and leaves it so.
class ModuleFrame : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Makers are cleared first, and then the module is unloaded; deleted and makerCalls are
    // cleared last, so deletions done by onUnload do not count in the next test.
    static void reset() {
        QmLayerAppsModule& module = QmLayerAppsModule::instance();
        module.setObjectMakers({});
        module.onUnload();
        deleted.clear();
        makerCalls = 0;
    }
};

TEST_F(ModuleFrame, CleanupDeletesEachObjectOnceInOrderAndMayRunTwice) {
    QmLayerAppsModule& module = QmLayerAppsModule::instance();
    // Each slot takes a Tracked object, so cleanup's deletions appear in deleted under these
    // names.
    module.editorReactor().reset(new Tracked("editor reactor"));
    module.documentReactor().reset(new Tracked("document reactor"));
    module.workspaceManager().reset(new Tracked("workspace manager"));
    module.paletteSet().reset(new Tracked("palette set"));
    // A service and one QMLAYERAPPS command are registered by hand so the test can check that
    // cleanup removes them.
    ASSERT_NE(ktrxRegisterService("QmLayerApps"), nullptr);
    ASSERT_EQ(ktedRegCmds()->addCommand("QMLAYERAPPS", "LAYER", "", 1, [] {}), Morv::eOk);

    module.cleanup();
    // The second cleanup finds the slots empty and deletes nothing more, so each name appears
    // once.
    module.cleanup();
    EXPECT_EQ(deleted, (std::vector<std::string>{"editor reactor", "document reactor",
                                                 "workspace manager", "palette set"}));
    EXPECT_FALSE(ktrxServiceIsRegistered("QmLayerApps"));
    EXPECT_TRUE(ktedRegCmds()->commands("QMLAYERAPPS").empty());
    EXPECT_EQ(GetCuixManager(), nullptr);
}

TEST_F(ModuleFrame, RegistrationMakesMissingObjectsOnlyOnce) {
    QmLayerAppsModule& module = QmLayerAppsModule::instance();
    QmModuleObjectMakers makers;
    // Only the editor and document reactor makers are set; workspaceManager has no maker and stays
    // null.
    makers.editorReactor = [](QmModuleObject& slot) {
        ++makerCalls;
        slot.reset(new Tracked("editor reactor"));
    };
    makers.documentReactor = [](QmModuleObject& slot, KtApDocument*) {
        ++makerCalls;
        slot.reset(new Tracked("document reactor"));
    };
    module.setObjectMakers(makers);
    module.registerCommands();
    // The second registration finds both slots filled and calls no maker, which keeps makerCalls
    // at 2.
    module.registerCommands();
    EXPECT_EQ(makerCalls, 2);
    EXPECT_TRUE(ktrxServiceIsRegistered("QmLayerApps"));
    // A second registration finds the commands there and leaves them as they are.
    EXPECT_EQ(ktedRegCmds()->commands("QMLAYERAPPS").size(), 7u);
    EXPECT_TRUE(module.workspaceManager().isNull());
    // Makers are cleared and deleted is emptied before this cleanup, so only its deletions count:
    // the two reactors.
    module.setObjectMakers({});
    deleted.clear();
    module.cleanup();
    EXPECT_EQ(deleted.size(), 2u);
}

TEST_F(ModuleFrame, ResourceLibraryIsTheModuleFileWithResBeforeTheExtension) {
    struct Case {
        const char* module;
        const char* resources;
    };
    // Res goes just before the last dot of the file name, so QmLayerApps.so.1 gives
    // QmLayerApps.soRes.1; with no dot in the file name, as in QmLayerApps under my.modules, Res
    // is appended at the end; a path with no folder or an empty path gives an empty result.
    const Case cases[] = {
        {"/opt/brisko/modules/libQmLayerApps.so", "/opt/brisko/modules/libQmLayerAppsRes.so"},
        {"/opt/my.modules/QmLayerApps", "/opt/my.modules/QmLayerAppsRes"},
        {"/m/QmLayerApps.so.1", "/m/QmLayerApps.soRes.1"},
        {"libQmLayerApps.so", ""}, // never through a search path
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QmLayerAppsModule::resourceLibraryPath(c.module), c.resources) << c.module;
}

TEST_F(ModuleFrame, StringsAreEmptyWithoutTheResourceLibrary) {
    // After reset no resource library is loaded, so the handle is null and a string lookup returns
    // empty.
    EXPECT_EQ(QmLayerAppsModule::instance().resourceHandle(), nullptr);
    EXPECT_EQ(LoadModuleString(6123), "");
}

TEST_F(ModuleFrame, UserInterfaceSettingsKeyIsBelowTheCurrentProfile) {
    // The settings home lasts for this test only; the key is built from the host's product root
    // and current profile name and must exist under it.
    TempSettingsHome home;
    BriskoHostServices* host = briskoHostServices();
    std::string root = host->userRegistryProductRootKey();
    std::string key = GetUserInterfaceSettingsKey();
    EXPECT_EQ(key, root + "\\Profiles\\" + host->currentProfileName() + "\\UserInterfaceSettings");
    EXPECT_TRUE(BriskoRegKey::exists(key));
}

// Hears which system variables were written.
class VarWrites : public KtEdEditorReactor {
public:
    // Registers with the editor on construction and removes itself on destruction, so it hears
    // only the writes made while it exists.
    VarWrites() { ktedEditor()->addReactor(this); }
    ~VarWrites() override { ktedEditor()->removeReactor(this); }
    void sysVarChanged(const char* name, bool success) override {
        // Failed writes are not recorded.
        if (success)
            names.push_back(name);
    }
    std::vector<std::string> names;
};

class LayerCommandFrame : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ktDocManagerPtr()->newDocument(doc_), Morv::eOk); }
    void TearDown() override { ktDocManagerPtr()->closeDocument(doc_); }
    static void setDialogMode(short mode) {
        // The mode is passed as a short, with resval.rint carrying the value.
        resbuf value{};
        value.restype = kRtShort;
        value.resval.rint = mode;
        ASSERT_EQ(ktedSetVar("LayerDlgMode", &value), kRtNorm);
    }

    TempSettingsHome home_;
    KtApDocument* doc_ = nullptr;
    // runDialog and showPalette are static, so what they record and return lives in static members
    // shared by every case in a test.
    static inline KtDbDatabase* dialogDb = nullptr;
    static inline int dialogRuns = 0;
    static inline int paletteShows = 0;
    static inline int dialogResult = 2;
    // Returns whatever dialogResult holds, after recording the database it was given and counting
    // the run.
    static int runDialog(KtDbDatabase* db) {
        dialogDb = db;
        ++dialogRuns;
        return dialogResult;
    }
    static void showPalette() { ++paletteShows; }
};

TEST_F(LayerCommandFrame, DialogModeChoosesModalDialogOrPalette) {
    struct Case {
        short mode;
        int dialogs;
        int palettes;
    };
    // LayerDlgMode 0 runs the dialog once and shows no palette; 1 shows the palette once and runs
    // no dialog.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 1}}) {
        SCOPED_TRACE(c.mode);
        setDialogMode(c.mode);
        // The counters are static, so they are zeroed for each case.
        dialogRuns = paletteShows = 0;
        dialogResult = 2;
        qmLayerCommandFrame(runDialog, showPalette);
        EXPECT_EQ(dialogRuns, c.dialogs);
        EXPECT_EQ(paletteShows, c.palettes);
    }
}

TEST_F(LayerCommandFrame, ClassicLayerAnnouncesChangesOnlyOnOk) {
    struct Case {
        int result;
        unsigned long announcements;
        bool clayerWritten;
    };
    // A dialog result of 1 brings one layer table announcement and a CLAYER write; 2 brings
    // neither.
    for (const Case& c : {Case{1, 1, true}, Case{2, 0, false}}) {
        SCOPED_TRACE(c.result);
        dialogResult = c.result;
        dialogDb = nullptr;
        // Made inside the loop, so each case hears only its own variable writes.
        VarWrites writes;
        struct TableEvents : KtDbDatabaseReactor {
            unsigned long heard = 0;
            void layerTableChanged(const KtDbDatabase*) override { ++heard; }
        } events;
        // The reactor is attached only around the command, so only changes made during it are
        // counted.
        doc_->database()->addReactor(&events);
        qmClassicLayerCommandFrame(runDialog);
        doc_->database()->removeReactor(&events);
        EXPECT_EQ(dialogDb, doc_->database());
        EXPECT_EQ(events.heard, c.announcements);
        EXPECT_EQ(writes.names, c.clayerWritten ? std::vector<std::string>{"CLAYER"}
                                                : std::vector<std::string>{});
    }
}

} // namespace
