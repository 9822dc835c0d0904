// The user-interface service without a display: the batch service, the scripted test
// service, the calls that go through them, colour books and linetype files.

#include "BriskoColorBook.h"
#include "BriskoLinetypeFile.h"
#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "EdFixture.h"
#include "KtApDocManager.h"
#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtEdColorDialog.h"
#include "NoriInterfaces.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Kind = BriskoScriptedUiService::Kind;

// A colour set by palette index; index 0 serves below as ByBlock.
KtCmColor indexColor(int index) {
    KtCmColor c;
    c.setColorIndex(index);
    return c;
}

KtCmColor rgbColor(int r, int g, int b) {
    // Each channel is cast to 8 bits, so callers pass 0 to 255; larger values would wrap.
    KtCmColor c;
    c.setRGB(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
             static_cast<std::uint8_t>(b));
    return c;
}

} // namespace

// Without a display the batch service prints "caption: text", with a fixed caption when the given
// one is empty, and picks the answer that commits to nothing: OK where it is the only button,
// otherwise Cancel, or No where there is no Cancel.
TEST(UiService, BatchMessageBoxPrintsAndGivesTheSafeAnswer) {
    struct Case {
        int type;
        const char* caption;
        int answer;
        const char* printed;
    } cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, "", IDOK, "Brisko: Text\n"},
        {MB_OKCANCEL, "Layers", IDCANCEL, "Layers: Text\n"},
        {MB_YESNOCANCEL | MB_ICONQUESTION, "", IDCANCEL, "Brisko: Text\n"},
        {MB_YESNO | MB_ICONQUESTION, "Delete", IDNO, "Delete: Text\n"},
    };
    ASSERT_NE(briskoUiService(), nullptr);
    for (const Case& c : cases) {
        CapturedOutput out;
        EXPECT_EQ(briskoUiService()->messageBox("Text", c.caption, c.type), c.answer) << c.type;
        EXPECT_EQ(out.text(), c.printed);
    }
    std::string path = "stale";
    BriskoFileRequest request;
    // The batch file dialog cancels and empties the path, so "stale" cannot pass for a choice.
    EXPECT_EQ(briskoUiService()->fileDialog(request, path), kRtCan);
    EXPECT_TRUE(path.empty());
}

TEST(UiService, ScriptedServiceRecordsRequestsAndAnswersInOrderOfKind) {
    BriskoScriptedUiService script;
    {
        // The scope installs script as the service and puts the previous one back when it ends, as
        // the check after the block shows.
        BriskoUiServiceScope scope(&script);
        EXPECT_EQ(briskoUiService(), &script);
        // Answers queue per kind: the file answer does not stand in front of the message answers,
        // which are used in the order given.
        script.answerFile("/tmp/a.las");
        script.answerMessage(IDYES);
        script.answerMessage(IDNO);
        EXPECT_EQ(briskoUiService()->messageBox("First?", "", MB_YESNO), IDYES);
        EXPECT_EQ(briskoUiService()->messageBox("Second?", "Cap", MB_YESNO), IDNO);
        // The script has run out of message answers: the safe one, printing nothing.
        CapturedOutput out;
        EXPECT_EQ(briskoUiService()->messageBox("Third?", "", MB_YESNOCANCEL), IDCANCEL);
        EXPECT_EQ(out.text(), "");
        // The unused file answer is still pending.
        EXPECT_EQ(script.pendingAnswers(), 1u);
    }
    EXPECT_NE(briskoUiService(), &script);
    // Every call is recorded, the one that found no answer left included.
    ASSERT_EQ(script.requests().size(), 3u);
    EXPECT_EQ(script.requests()[1].kind, Kind::MessageBox);
    EXPECT_EQ(script.requests()[1].text, "Second?");
    EXPECT_EQ(script.requests()[1].caption, "Cap");
    EXPECT_EQ(script.requests()[2].type, MB_YESNOCANCEL);
}

TEST(UiService, FileFilterTextSplitsIntoPairs) {
    // A description without patterns is dropped; "||" at the end closes the text.
    auto pairs =
        briskoSplitFileFilter("States (*.las)|*.las|Drawings|*.dxf;*.dwg|No patterns||Later|*.x||");
    // The three pairs are States with *.las, Drawings with *.dxf;*.dwg and Later with *.x; "No
    // patterns" is followed by an empty part, so it is dropped.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], std::make_pair(std::string("States (*.las)"), std::string("*.las")));
    EXPECT_EQ(pairs[1].second, "*.dxf;*.dwg");
    EXPECT_EQ(pairs[2].first, "Later");
    EXPECT_TRUE(briskoSplitFileFilter("").empty());
}

TEST(UiService, IoManagerFileDialogGivesThePathAsAString) {
    BriskoScriptedUiService script;
    BriskoUiServiceScope scope(&script);
    // The IO manager reaches the installed service, so the script's answers drive its dialogs.
    NoriIOManagerInterface* io = getNoriInterfaces()->getIOManagerInterface();
    ASSERT_NE(io, nullptr);

    // A save adds the default extension to a name typed without one.
    script.answerFile("/tmp/states/Plan A");
    resbuf* rb = nullptr;
    int filterIndex = 1;
    ASSERT_EQ(io->fileDialog("Export", "Plan A.las", "las", 0x8080001, "States|*.las|", &rb,
                             "/tmp/states", &filterIndex),
              kRtNorm);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->restype, kRtStr);
    EXPECT_STREQ(rb->resval.rstring, "/tmp/states/Plan A.las");
    // The result list is allocated for the caller and released with ktutRelRb.
    ktutRelRb(rb);
    ASSERT_EQ(script.requests().size(), 1u);
    // The request carries each argument as passed, the filter text and the filter index included.
    const BriskoFileRequest& seen = script.requests()[0].file;
    EXPECT_EQ(seen.title, "Export");
    EXPECT_EQ(seen.defaultName, "Plan A.las");
    EXPECT_EQ(seen.defaultExtension, "las");
    EXPECT_TRUE(seen.flags & kBriskoFileSave);
    EXPECT_EQ(seen.filter, "States|*.las|");
    EXPECT_EQ(seen.initialFolder, "/tmp/states");
    EXPECT_EQ(seen.filterIndex, 1);

    // An open dialog keeps the name as chosen.
    script.answerFile("/tmp/states/old");
    // A null default name and a null filter are accepted.
    ASSERT_EQ(io->fileDialog("Import", nullptr, "las", 0x18080002, nullptr, &rb), kRtNorm);
    EXPECT_STREQ(rb->resval.rstring, "/tmp/states/old");
    ktutRelRb(rb);

    script.answerCancel(Kind::FileDialog);
    rb = reinterpret_cast<resbuf*>(&script); // must be reset
    // A cancel gives kRtCan and sets rb to null, overwriting the junk pointer put there to prove
    // it.
    EXPECT_EQ(io->fileDialog("Import", nullptr, nullptr, 2, nullptr, &rb), kRtCan);
    EXPECT_EQ(rb, nullptr);
    // With nowhere to put the result the call is an error, not a cancel.
    EXPECT_EQ(io->fileDialog("Import", nullptr, nullptr, 2, nullptr, nullptr), kRtError);
}

TEST(UiService, ColorDialogReturnsTheChoiceOrLeavesTheColour) {
    BriskoScriptedUiService script;
    BriskoUiServiceScope scope(&script);
    KtCmColor book = rgbColor(31, 87, 140);
    // A colour with names is a colour-book colour; it is accepted like index and true colours.
    ASSERT_EQ(book.setNames("Harbour Blue", "Brisko Basics"), Morv::eOk);

    struct Case {
        KtCmColor answer;
        bool allowMeta;
        bool accepted;
    } cases[] = {
        {indexColor(5), false, true},  {rgbColor(1, 2, 3), false, true}, {book, false, true},
        {KtCmColor(), true, true},     // ByLayer where meta colours are allowed
        {KtCmColor(), false, false},   // ... and where they are not
        {indexColor(0), false, false}, // ByBlock likewise
    };
    // Each round queues one answer and starts from colour 1; a refused answer must leave colour 1,
    // an accepted one replaces it.
    for (const Case& c : cases) {
        script.answerColor(c.answer);
        KtCmColor color = indexColor(1);
        // The third argument is the layer's colour, which the dialog opens on when it starts from
        // ByLayer, as the last check shows.
        EXPECT_EQ(ktedSetColorDialogTrueColor(color, c.allowMeta, indexColor(3)), c.accepted)
            << c.answer.colorNameForDisplay();
        EXPECT_EQ(color, c.accepted ? c.answer : indexColor(1));
        EXPECT_EQ(script.requests().back().type, kKtedColorTabAll);
        EXPECT_EQ(script.requests().back().allowMetaColor, c.allowMeta);
    }
    script.answerCancel(Kind::ColorDialog);
    KtCmColor color = indexColor(2);
    // A cancel returns false and leaves the colour; the tab argument given here reaches the
    // request.
    EXPECT_FALSE(ktedSetColorDialogTrueColor(color, true, indexColor(3), kKtedColorTabIndex));
    EXPECT_EQ(color, indexColor(2));
    EXPECT_EQ(script.requests().back().type, kKtedColorTabIndex);

    // A ByLayer colour where meta colours are not allowed opens on the layer's colour.
    KtCmColor byLayer;
    EXPECT_FALSE(ktedSetColorDialogTrueColor(byLayer, false, indexColor(3)));
    // The request shows the layer's colour, index 3, by its name.
    EXPECT_EQ(script.requests().back().color, "green");
    EXPECT_TRUE(byLayer.isByLayer());
}

TEST(UiService, LinetypeChooserGivesTheChosenLinetype) {
    TempSettingsHome settings;
    KtApDocument* doc = nullptr;
    // The chooser works on a document's drawing, so a new document is made here and closed with
    // closeAll at the end.
    ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
    KtDbDatabase* db = doc->database();
    BriskoLinetypeDef dashes{"Short_Dash", "Short dashes", {0.5, -0.25}};
    KtDbObjectId dashId;
    // Short_Dash is loaded so the script can answer with an id the drawing holds.
    ASSERT_EQ(briskoLoadLinetype(db, dashes, false, &dashId), Morv::eOk);

    BriskoScriptedUiService script;
    BriskoUiServiceScope scope(&script);
    BriskoHostServices* host = briskoMainAppService();
    ASSERT_EQ(host, briskoHostServices());

    script.answerLinetype(dashId);
    KtDbObjectId chosen;
    // The current linetype, here the continuous one, travels in the request as the starting
    // choice.
    EXPECT_EQ(host->chooseLinetype(db, db->continuousLinetype(), chosen), kRtNorm);
    EXPECT_EQ(chosen, dashId);
    EXPECT_EQ(script.requests().back().linetypeId, db->continuousLinetype());

    // The text form names the preset by name and gives "HANDLE,NAME".
    script.answerLinetype(dashId);
    std::string text;
    EXPECT_EQ(host->chooseLinetype("CONTINUOUS", text), kRtNorm);
    EXPECT_EQ(text, dashId.handle().ascii() + ",Short_Dash");
    // With no drawing passed, the name resolves to the same continuous id the typed call passed.
    EXPECT_EQ(script.requests().back().linetypeId, db->continuousLinetype());

    // Something that is not a linetype of the drawing is no choice.
    script.answerLinetype(db->layerZero());
    // Layer zero's id is no linetype record, so the answer is refused with kRtError.
    EXPECT_EQ(host->chooseLinetype(db, KtDbObjectId(), chosen), kRtError);
    // The script holds no linetype answer, so it answers as the batch service does.
    EXPECT_EQ(host->chooseLinetype(nullptr, text), kRtCan); // batch answer: cancelled
    EXPECT_EQ(host->chooseLinetype(nullptr, KtDbObjectId(), chosen), kRtError);
    // Closing every document keeps the new one from reaching later tests.
    ktDocManagerPtr()->closeAll();
}

TEST(ColorBook, ReadsAGoodBook) {
    BriskoColorBook book;
    std::string error;
    // The parser takes comments starting with ';' or '#', CRLF line ends, setting names in any
    // case and spaces around '=' and around a line.
    ASSERT_TRUE(BriskoColorBook::parse("\xEF\xBB\xBF; comment\n"
                                       "[Book]\r\n"
                                       "Name = My Book\n"
                                       "description = For tests\n"
                                       "PAGESIZE = 4\n"
                                       "# another comment\n"
                                       "[Colors]\n"
                                       "Sea = 1, 2, 3\n"
                                       "  Sky$High=0,0,255  \n",
                                       book, error))
        << error;
    EXPECT_EQ(book.name, "My Book");
    EXPECT_EQ(book.description, "For tests");
    EXPECT_EQ(book.pageSize, 4);
    ASSERT_EQ(book.colors.size(), 2u);
    // Colour names are found in any case; '$' may appear inside a colour name.
    const BriskoBookColor* sky = book.find("SKY$high");
    ASSERT_NE(sky, nullptr);
    KtCmColor c = book.color(*sky);
    EXPECT_TRUE(c.isByColor());
    EXPECT_EQ(c.blue(), 255);
    // The colour's dictionary key is the book name, '$', then the colour name.
    EXPECT_EQ(c.getDictionaryKey(), "My Book$Sky$High");
}

TEST(ColorBook, RefusesABadBookNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"Name = X\n", "line 1: a value before the [Book] section"},
        {"[Book]\nName = X\n[Colours]\n", "line 3: unknown section [Colours]"},
        {"[Book\n", "line 1: a section name must end with ']'"},
        {"[Book]\nName = A$B\n", "line 2: a book name must not be empty"},
        {"[Book]\nName = X\nColour = red\n", "line 3: unknown book setting \"Colour\""},
        {"[Book]\nName = X\nPageSize = 0\n", "line 3: the page size"},
        {"[Book]\nName = X\n[Colors]\nRed 255,0,0\n", "line 4: expected \"name = value\""},
        {"[Book]\nName = X\n[Colors]\n= 1,2,3\n", "line 4: a name is missing"},
        {"[Book]\nName = X\n[Colors]\nRed = 255,0\n", "line 4: the colour \"Red\" needs"},
        {"[Book]\nName = X\n[Colors]\nRed = 255,0,0,0\n", "line 4: the colour \"Red\" needs"},
        {"[Book]\nName = X\n[Colors]\nRed = 25x,0,0\n", "line 4: the colour \"Red\" needs"},
        {"[Book]\nName = X\n[Colors]\nRed = 1,2,3\nRED = 1,2,3\n", "line 5: the colour \"RED\""},
        {"[Book]\n[Colors]\nRed = 1,2,3\n", "the book has no name"},
        {"[Book]\nName = X\n", "the book has no colours"},
    };
    // rfind from position 0 checks that the error starts with the expected words; every case also
    // leaves the book's name as it was, so a failed parse fills in nothing.
    for (const Case& c : cases) {
        BriskoColorBook book;
        book.name = "untouched";
        std::string error;
        EXPECT_FALSE(BriskoColorBook::parse(c.text, book, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
        EXPECT_EQ(book.name, "untouched");
    }
}

TEST(ColorBook, FolderSkipsBadAndDuplicateBooks) {
    std::vector<std::string> errors;
    // The fixture folder holds one good book, one with a bad colour line and one repeating the
    // good book's name in another case; only the first survives, and each skipped file adds an
    // error naming it.
    std::vector<BriskoColorBook> books = briskoReadColorBooks(BRISKO_FIXTURES "/ui/books", errors);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].name, "Test Inks");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("B.colorbook: line 5: the colour \"Too Bright\""), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("C.colorbook: a book named \"TEST INKS\" was read already"),
              std::string::npos)
        << errors[1];
    // A missing folder gives no books instead of failing.
    EXPECT_TRUE(briskoReadColorBooks(BRISKO_FIXTURES "/ui/no-such-folder", errors).empty());
}

TEST(ColorBook, ShippedBookIsFoundThroughTheSupportFolder) {
    // The variable is removed right after the check, so later tests use the usual support folder.
    setenv("BRISKO_SUPPORT_DIR", BRISKO_FIXTURES "/ui", 1);
    EXPECT_EQ(briskoSupportFolder(), BRISKO_FIXTURES "/ui");
    unsetenv("BRISKO_SUPPORT_DIR");

    CapturedOutput out;
    ASSERT_FALSE(briskoColorBooks().empty());
    // Reading the shipped books prints nothing, so they hold no errors.
    EXPECT_EQ(out.text(), "");
    KtCmColor c;
    ASSERT_TRUE(briskoFindBookColor("brisko basics", "HARBOUR BLUE", c));
    EXPECT_EQ(c.getDictionaryKey(), "Brisko Basics$Harbour Blue");
    EXPECT_EQ(c.red(), 31);
    EXPECT_FALSE(briskoFindBookColor("Brisko Basics", "No Such Colour", c));
    EXPECT_FALSE(briskoFindBookColor("No Such Book", "Harbour Blue", c));
    // The failed lookups leave c as the last colour found.
    EXPECT_EQ(c.getDictionaryKey(), "Brisko Basics$Harbour Blue");
}

TEST(LinetypeFile, ReadsSimpleDefinitionsAndNotesTheRest) {
    BriskoLinetypeFile file;
    std::string error;
    // mixed.lin holds two simple definitions among faulty ones; reading keeps the two and records
    // a note for each skipped or stray line.
    ASSERT_TRUE(BriskoLinetypeFile::read(BRISKO_FIXTURES "/ui/mixed.lin", file, error)) << error;
    ASSERT_EQ(file.linetypes.size(), 2u);
    EXPECT_EQ(file.linetypes[0].name, "GOOD_DASH");
    EXPECT_EQ(file.linetypes[0].description, "Good dash __ __ __");
    EXPECT_EQ(file.linetypes[0].dashes, (std::vector<double>{0.5, -0.25}));
    // 0.75 is the 0.5 dash plus the 0.25 gap.
    EXPECT_DOUBLE_EQ(file.linetypes[0].patternLength(), 0.75);
    EXPECT_EQ(file.linetypes[1].name, "Trailing");
    EXPECT_EQ(file.linetypes[1].description, "trailing comma and spaces");
    EXPECT_EQ(file.linetypes[1].dashes, (std::vector<double>{1.0, -0.5}));
    // Lookup ignores case.
    EXPECT_NE(file.find("good_dash"), nullptr);

    std::vector<std::string> expected = {
        "line 6: WITH_TEXT: shapes and text in a pattern are not supported; skipped",
        "line 8: NO_PATTERN: the definition has no pattern line; skipped",
        "line 9: BAD_NUMBER: \"-x\" is not a length; skipped",
        "line 11: ALIGNED_B: the pattern must start with \"A,\"; skipped",
        "line 13: GOOD_DASH: defined again; the first definition is kept",
        "line 15: not part of a definition; ignored",
        "line 16: LAST_NO_PATTERN: the definition has no pattern line; skipped",
    };
    // Notes give the line, the linetype and the reason in file order; a repeated name keeps the
    // first definition.
    EXPECT_EQ(file.notes, expected);
    EXPECT_FALSE(BriskoLinetypeFile::read(BRISKO_FIXTURES "/ui/missing.lin", file, error));
    EXPECT_NE(error.find("missing.lin"), std::string::npos);

    // More dashes than a drawing holds.
    BriskoLinetypeFile longOne =
        BriskoLinetypeFile::parse("*LONG\nA,1,-1,1,-1,1,-1,1,-1,1,-1,1,-1,1\n");
    // Thirteen dashes are more than the 12 a drawing holds, so the definition is skipped with one
    // note.
    EXPECT_TRUE(longOne.linetypes.empty());
    ASSERT_EQ(longOne.notes.size(), 1u);
    EXPECT_NE(longOne.notes[0].find("more than 12 dashes"), std::string::npos);
}

TEST(LinetypeFile, ShippedFileIsClean) {
    BriskoLinetypeFile file;
    std::string error;
    ASSERT_TRUE(BriskoLinetypeFile::read(briskoSupportFolder() + "/brisko.lin", file, error));
    EXPECT_GE(file.linetypes.size(), 5u);
    // The shipped file must read without a single note.
    EXPECT_TRUE(file.notes.empty()) << file.notes.front();
}

TEST(LinetypeFile, LoadingMakesOrRewritesTheDrawingsLinetype) {
    KtDbDatabase db;
    BriskoLinetypeDef def{"Axis", "Axis line", {1.25, -0.25, 0.25, -0.25}};
    KtDbObjectId id;
    // The first load makes the record; check reads it back and compares name, comments, each dash
    // and the pattern length.
    ASSERT_EQ(briskoLoadLinetype(&db, def, false, &id), Morv::eOk);
    auto check = [&](const BriskoLinetypeDef& want) {
        KtDbLinetypeTableRecord* rec = nullptr;
        ASSERT_EQ(ktdbOpenObject(rec, id, KtDb::kForRead), Morv::eOk);
        EXPECT_EQ(rec->name(), "Axis");
        EXPECT_EQ(rec->comments(), want.description);
        ASSERT_EQ(rec->numDashes(), static_cast<int>(want.dashes.size()));
        for (int i = 0; i < rec->numDashes(); ++i)
            EXPECT_DOUBLE_EQ(rec->dashLengthAt(i), want.dashes[static_cast<std::size_t>(i)]);
        EXPECT_DOUBLE_EQ(rec->patternLength(), want.patternLength());
        rec->close();
    };
    check(def);

    BriskoLinetypeDef again{"AXIS", "Axis, shorter", {0.5, -0.5}};
    // Names compare without case, so AXIS meets Axis: without the replace flag the load gives
    // eDuplicateKey and the record stays as it was.
    EXPECT_EQ(briskoLoadLinetype(&db, again, false), Morv::eDuplicateKey);
    check(def);
    KtDbObjectId same;
    // With the flag the same record is rewritten in place, keeping its id and taking the new
    // comments and dashes.
    ASSERT_EQ(briskoLoadLinetype(&db, again, true, &same), Morv::eOk);
    EXPECT_EQ(same, id);
    check(again);

    for (const char* standard : {"Continuous", "BYLAYER", "ByBlock"})
        EXPECT_EQ(briskoLoadLinetype(&db, {standard, "", {1, -1}}, true), Morv::eRefused);
    EXPECT_EQ(briskoLoadLinetype(nullptr, def, true), Morv::eNoDatabase);
}
