/*
 * Runs editor commands in a new document through item lists, script text and nested ktedCommand
 * calls. Each test checks the result code, the printed output, layer state and the
 * start/end/cancel/fail events that a logging reactor records. The fixture creates a document with
 * three extra layers, attaches the reactor and registers two test commands in group EDTEST;
 * TearDown undoes all three and closes the document. The cases cover name forms and transparency,
 * the options and refusals of -LAYER, undo and redo including marks inside a command, quieting
 * with CMDECHO, setting variables and a script's run report. lastAnswer and knotesAfter are
 * file-level variables that carry what the test commands saw back to the tests.
 */
#include "EdDrawing.h"
#include "EdFixture.h"
#include "KtEdCommandStack.h"
#include "KtEdEditorReactor.h"
#include "KtEdSysVar.h"
#include "MorvUndoController.h"

#include <gtest/gtest.h>

namespace {

// Each event is stored with a prefix naming its kind, so a whole sequence can be compared as one
// vector.
struct CommandLog : KtEdEditorReactor {
    std::vector<std::string> log;
    void commandWillStart(const char* n) override { log.push_back(std::string("start ") + n); }
    void commandEnded(const char* n) override { log.push_back(std::string("end ") + n); }
    void commandCancelled(const char* n) override { log.push_back(std::string("cancel ") + n); }
    void commandFailed(const char* n) override { log.push_back(std::string("fail ") + n); }
};

// A command of a module: asks one question.
std::string lastAnswer;
void askCommand() {
    // Declares the keywords Yes and No, so an answer such as "y" comes back as the full keyword
    // "Yes".
    ktedInitGet(0, "Yes No");
    // Cleared first, so a cancelled prompt leaves it empty rather than holding an earlier answer.
    lastAnswer.clear();
    ktedGetKword("Go on? [Yes/No]: ", lastAnswer);
}

// A command that freezes layers one at a time, with an undo mark before each, and takes
// the last one back: as a pick-by-pick command does.
int knotesAfter = -1;
void freezeTwiceAndTakeOneBack() {
    MorvUndoController* undo = curDocUndoController();
    // An undo mark is put before each freeze, and undoInCommand then goes back to the last mark,
    // undoing only the Doors freeze. The test expects one mark to be left.
    undo->putSubCommandKnote();
    // The underscored names are global-only, so they work whatever local names exist; "" ends
    // -LAYER and 0 ends the argument list.
    ktedCommand(kRtStr, "_-LAYER", kRtStr, "_Freeze", kRtStr, "Walls", kRtStr, "", 0);
    undo->putSubCommandKnote();
    ktedCommand(kRtStr, "_-LAYER", kRtStr, "_Freeze", kRtStr, "Doors", kRtStr, "", 0);
    undo->undoInCommand(-1, true);
    knotesAfter = undo->subCommandKnoteCount();
}

class Commands : public testing::Test {
protected:
    void SetUp() override {
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        addLayers(*doc->database(), {"Walls", "Doors", "Roof"});
        ktedEditor()->addReactor(&events_);
        // The command is registered as "Ask", and reactors hear that name whichever form was
        // typed.
        ktedRegCmds()->addCommand("EDTEST", "Ask", "Frage", 0, askCommand);
        ktedRegCmds()->addCommand("EDTEST", "FreezeTwice", "", 0, freezeTwiceAndTakeOneBack);
    }
    void TearDown() override {
        // Removing the group takes both test commands off the host's command stack, so they are
        // not left behind for later tests.
        ktedRegCmds()->removeGroup("EDTEST");
        ktedEditor()->removeReactor(&events_);
        ktDocManagerPtr()->closeAll();
    }
    // Runs script text as the command line does.
    KtEdRunReport run(std::string_view script) {
        // The script text is read as if it were typed at the command line, one token or line at a
        // time.
        KtEdScriptSource src(script);
        return ktedRunInput(src);
    }
    std::string clayer() {
        std::string v;
        ktedGetVarText("CLAYER", v);
        return v;
    }

    TempSettingsHome home_;
    CapturedOutput out_;
    CommandLog events_;
};

struct EventCase {
    std::vector<std::string> items;
    int result;
    std::vector<std::string> log;
};

TEST_F(Commands, EveryNameFormRunsTheCommandAndReactorsHearItsGlobalName) {
    // "_Frage" and an unknown name fail before the command starts, so no events are logged. A list
    // that ends at the question cancels the command with kRtCan.
    const EventCase cases[] = {
        {{"Ask", "y"}, kRtNorm, {"start Ask", "end Ask"}},
        {{"frage", "n"}, kRtNorm, {"start Ask", "end Ask"}},
        {{"_ASK", "yes"}, kRtNorm, {"start Ask", "end Ask"}},
        {{"'Ask", "y"}, kRtNorm, {"start Ask", "end Ask"}},
        // The list ends while the command still asks: the command is cancelled.
        {{"Ask"}, kRtCan, {"start Ask", "cancel Ask"}},
        {{"_Frage", "y"}, kRtError, {}}, // "_" asks for the global name only
        {{"NoSuchCommand"}, kRtError, {}},
    };
    for (const EventCase& c : cases) {
        events_.log.clear();
        EXPECT_EQ(ktedCommandItems(c.items), c.result) << c.items[0];
        EXPECT_EQ(events_.log, c.log) << c.items[0];
    }
    EXPECT_NE(out_.text().find("Unknown command \"NoSuchCommand\""), std::string::npos);
}

TEST_F(Commands, ATransparentCommandRunsAtAPromptAndTheQuestionComesBack) {
    events_.log.clear();
    // Ask starts and asks its question. 'SETVAR runs at that prompt and sets LWUNITS, 'LAYER is
    // refused because the command is not transparent, and "y" then answers the question. The
    // SETVAR events are logged inside Ask's events, and the refused -LAYER logs none.
    KtEdRunReport r = run("Ask\n'SETVAR LWUNITS 0\n'-LAYER\ny\n");
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(lastAnswer, "Yes");
    std::string lwunits;
    ktedGetVarText("LWUNITS", lwunits);
    EXPECT_EQ(lwunits, "0");
    EXPECT_NE(out_.text().find("may not be invoked transparently"), std::string::npos);
    const std::vector<std::string> want = {"start Ask", "start SETVAR", "end SETVAR", "end Ask"};
    EXPECT_EQ(events_.log, want);
}

TEST_F(Commands, LayerCommandChangesLayersByNameAndWildcardList) {
    // The items freeze "W*,doors" (Walls and Doors, matched without regard to case), lock Roof,
    // colour Roof red, give Roof lineweight 0.35, make Roof not plottable, give Doors the true
    // colour 10,20,30, and then end the command.
    EXPECT_EQ(
        ktedCommandItems({"-LAYER", "F", "W*,doors", "LO", "Roof", "C", "red", "Roof", "LW", "0.35",
                          "Roof", "P", "N", "Roof", "C", "t", "10,20,30", "Doors", ""}),
        kRtNorm);
    // Red, green and blue 10, 20 and 30 are stored as the bytes 0x0A, 0x14 and 0x1E.
    EXPECT_EQ(LayerView("Doors")->trueColor(), 0x0A141Eu);
    EXPECT_TRUE(LayerView("Walls")->isFrozen());
    EXPECT_TRUE(LayerView("Doors")->isFrozen());
    LayerView roof("Roof");
    EXPECT_FALSE(roof->isFrozen());
    EXPECT_TRUE(roof->isLocked());
    EXPECT_EQ(roof->colorIndex(), 1);
    // A lineweight of 0.35 is stored as 35, in hundredths.
    EXPECT_EQ(roof->lineWeight(), 35);
    EXPECT_FALSE(roof->isPlottable());
}

// Enter at a name list takes the current layer, as that one name: "A#1" holds a wildcard
// that would match "A21" too.
TEST_F(Commands, LayerCommandDefaultIsTheCurrentLayerByItsExactName) {
    // "A#1" and "[A]" are names that use wildcard characters; as a pattern, "A#1" would also match
    // A21.
    addLayers(*ktDocManagerPtr()->curDocument()->database(), {"A#1", "A21", "[A]"});
    // S makes A#1 current; afterwards, Enter at each layer list chooses A#1 by its exact name.
    ASSERT_EQ(ktedCommandItems({"-LAYER", "S", "A#1", ""}), kRtNorm);
    EXPECT_EQ(ktedCommandItems({"-LAYER", "C", "red", "", "LW", "0.35", "", "P", "N", "", ""}),
              kRtNorm);
    EXPECT_EQ(LayerView("A#1")->colorIndex(), 1);
    EXPECT_EQ(LayerView("A#1")->lineWeight(), 35);
    EXPECT_FALSE(LayerView("A#1")->isPlottable());
    // A21 keeps the colour, lineweight and plot setting it was created with, which shows the
    // wildcard was not applied.
    EXPECT_EQ(LayerView("A21")->colorIndex(), 7);
    EXPECT_EQ(LayerView("A21")->lineWeight(), -3);
    EXPECT_TRUE(LayerView("A21")->isPlottable());
    // Make and Set take a name, not a list.
    EXPECT_EQ(ktedCommandItems({"-LAYER", "M", "", "S", "[A]", ""}), kRtNorm);
    EXPECT_EQ(clayer(), "[A]");
}

TEST_F(Commands, LayerCommandMakesAndSetsTheCurrentLayer) {
    EXPECT_EQ(ktedCommandItems({"-LAYER", "M", "Site", ""}), kRtNorm);
    EXPECT_EQ(clayer(), "Site");
    // S finds the layer "walls" without regard to case, but CLAYER holds the stored name "Walls";
    // T thaws Site.
    EXPECT_EQ(ktedCommandItems({"-LAYER", "S", "walls", "T", "Site", ""}), kRtNorm);
    EXPECT_EQ(clayer(), "Walls");
    // N creates both layers in the list; LayerView("B") counts as true only if B exists.
    EXPECT_EQ(ktedCommandItems({"-LAYER", "N", "A,B", "ON", "A", ""}), kRtNorm);
    EXPECT_TRUE(LayerView("B"));
}

TEST_F(Commands, LayerCommandRefusesWhatCannotBeDone) {
    // Each list ends with "" after the refused item; every one must return kRtError.
    const std::vector<std::string> refused[] = {
        {"-LAYER", "F", "0", ""},          // the current layer
        {"-LAYER", "F", "Nothing*", ""},   // no match
        {"-LAYER", "S", "Missing", ""},    // no such layer
        {"-LAYER", "C", "300", ""},        // no such colour
        {"-LAYER", "LW", "0.33", ""},      // not a standard lineweight
        {"-LAYER", "L", "NoSuchType", ""}, // not loaded
        {"-LAYER", "M", "a<b", ""},        // not a name
    };
    for (const auto& items : refused)
        EXPECT_EQ(ktedCommandItems(items), kRtError) << items[1] << " " << items[2];
    EXPECT_NE(out_.text().find("It is the CURRENT layer"), std::string::npos);
    EXPECT_FALSE(LayerView("0")->isFrozen());
    // Set is refused because Roof was frozen earlier in the same command, so the whole command
    // fails and 0 stays current.
    EXPECT_EQ(ktedCommandItems({"-LAYER", "F", "Roof", "S", "Roof", ""}), kRtError)
        << "a frozen layer cannot become current";
    EXPECT_EQ(clayer(), "0");
}

TEST_F(Commands, TurningTheCurrentLayerOffAsksFirst) {
    // The first "" answers the question with its default, No, and the second ends the command.
    EXPECT_EQ(ktedCommandItems({"-LAYER", "OFF", "0", "", ""}), kRtNorm);
    EXPECT_FALSE(LayerView("0")->isOff()) << "Enter answers No";
    EXPECT_NE(out_.text().find("Really want layer \"0\""), std::string::npos);
    EXPECT_EQ(ktedCommandItems({"-LAYER", "OFF", "0", "Y", ""}), kRtNorm);
    EXPECT_TRUE(LayerView("0")->isOff());
}

TEST_F(Commands, UndoAndRedoTakeWholeCommands) {
    // The first -LAYER freezes Walls and colours it 3, the second freezes Doors, and U takes back
    // only the second, whole. REDO then restores it, and UNDO 2 takes back both, returning Walls
    // to colour 7.
    KtEdRunReport r = run("-LAYER F Walls C 3 Walls\n\n-LAYER F Doors\n\nU\n");
    EXPECT_EQ(r.failed, 0);
    EXPECT_TRUE(LayerView("Walls")->isFrozen());
    EXPECT_EQ(LayerView("Walls")->colorIndex(), 3);
    EXPECT_FALSE(LayerView("Doors")->isFrozen());
    run("REDO\n");
    EXPECT_TRUE(LayerView("Doors")->isFrozen());
    run("UNDO 2\n");
    EXPECT_FALSE(LayerView("Walls")->isFrozen());
    EXPECT_EQ(LayerView("Walls")->colorIndex(), 7);
    EXPECT_FALSE(LayerView("Doors")->isFrozen());
}

TEST_F(Commands, UndoBackReturnsToTheMark) {
    // UNDO M sets a mark after the Walls freeze, and UNDO B undoes both later commands back to
    // that mark.
    run("-LAYER F Walls\n\nUNDO M\n-LAYER F Doors\n\n-LAYER F Roof\n\nUNDO B\n");
    EXPECT_TRUE(LayerView("Walls")->isFrozen());
    EXPECT_FALSE(LayerView("Doors")->isFrozen());
    EXPECT_FALSE(LayerView("Roof")->isFrozen());
}

TEST_F(Commands, AMarkInsideACommandTakesBackItsLastStepAndUTheWholeCommand) {
    events_.log.clear();
    EXPECT_EQ(ktedCommandItems({"FreezeTwice"}), kRtNorm);
    EXPECT_TRUE(LayerView("Walls")->isFrozen());
    EXPECT_FALSE(LayerView("Doors")->isFrozen());
    EXPECT_EQ(knotesAfter, 1);
    // The nested commands have their events too, inside the outer one.
    EXPECT_EQ(events_.log.front(), "start FreezeTwice");
    EXPECT_EQ(events_.log[1], "start -LAYER");
    EXPECT_EQ(events_.log.back(), "end FreezeTwice");
    // After the command, U takes back everything FreezeTwice did, including the Walls freeze it
    // kept.
    run("U\n");
    EXPECT_FALSE(LayerView("Walls")->isFrozen());
}

// Prompts, answers and what the command tells along the way ("Current layer: ...") are
// held back; a refusal is still told.
TEST_F(Commands, CmdechoZeroKeepsANestedCommandQuietButForRefusals) {
    // The resbuf is zeroed and then made a short with value 0, the form ktedSetVar expects for
    // CMDECHO.
    resbuf zero{};
    zero.restype = kRtShort;
    zero.resval.rint = 0;
    ASSERT_EQ(ktedSetVar("CMDECHO", &zero), kRtNorm);
    out_.clear();
    // With CMDECHO at 0, neither the nested call nor the "?" listing prints anything, but the
    // refusal and the unknown-command message below still print, word for word.
    EXPECT_EQ(ktedCommand(kRtStr, "_-LAYER", kRtStr, "_Freeze", kRtStr, "Roof", kRtStr, "", 0),
              kRtNorm);
    EXPECT_EQ(ktedCommandItems({"-LAYER", "?", "*", ""}), kRtNorm);
    EXPECT_EQ(out_.text(), "");
    EXPECT_EQ(ktedCommandItems({"-LAYER", "F", "0", ""}), kRtError);
    EXPECT_EQ(ktedCommandItems({"NoSuchCommand"}), kRtError);
    EXPECT_EQ(out_.text(), "Cannot freeze layer \"0\".  It is the CURRENT layer.\n"
                           "Unknown command \"NoSuchCommand\".\n");
    // CMDECHO is set back to 1, so -LAYER again prints its "Current layer:" line.
    zero.resval.rint = 1;
    ktedSetVar("CMDECHO", &zero);
    out_.clear();
    EXPECT_EQ(ktedCommandItems({"-LAYER", "T", "Roof", ""}), kRtNorm);
    EXPECT_NE(out_.text().find("Current layer:"), std::string::npos) << out_.text();
}

TEST_F(Commands, VariablesTypedByNameOrThroughSetvar) {
    // Typing CLAYER alone asks for the value on the next line. PSTYLEMODE only reports that it is
    // read only. The run report counts three commands.
    KtEdRunReport r = run("CLAYER\nWalls\nSETVAR LWUNITS 0\nPSTYLEMODE\n");
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.commands, 3);
    EXPECT_EQ(clayer(), "Walls");
    std::string lwunits;
    ktedGetVarText("LWUNITS", lwunits);
    EXPECT_EQ(lwunits, "0");
    EXPECT_NE(out_.text().find("(read only)"), std::string::npos);
    // Both lines fail, so CLAYER keeps "Walls".
    r = run("CLAYER Missing\nSETVAR NOSUCHVAR\n");
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(clayer(), "Walls");
    // Setting a drawing's variable is one undo step.
    run("U\n");
    EXPECT_EQ(clayer(), "0");
}

TEST_F(Commands, TheRunReportSaysWhatWentWrong) {
    // Bogus fails, the blank line is skipped, -LAYER freezes Walls, and Ask is still waiting when
    // the input ends. That gives three commands, two failures and endedInCommand set.
    KtEdRunReport r = run("Bogus\n\n-LAYER F Walls\n\nAsk\n");
    EXPECT_EQ(r.commands, 3);
    EXPECT_EQ(r.failed, 2);
    EXPECT_TRUE(r.endedInCommand);
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0], "unknown command Bogus");
    EXPECT_EQ(r.errors[1], "the input ended inside the command Ask");
    EXPECT_TRUE(LayerView("Walls")->isFrozen()) << "the good command between still ran";
}

} // namespace
