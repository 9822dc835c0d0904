#include "DxfTagReader.h"
#include "DxfTestSupport.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

// A value that does not fit its group's type loads: it is kept as read, typed reads see no
// value there, and one warning names its line.

namespace {

const std::string kR2000 = "0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|0 ENDSEC|"; // lines 1-10

// A LINE without subclass markers whose second group (code on line 19, value on line 20)
// is the one under test.
std::string lineWith(const std::string& group) {
    return dxfGroups(kR2000 + "0 SECTION|2 ENTITIES|0 LINE|5 1A|" + group +
                     "|8 0|10 1|20 2|30 0|11 3|21 4|31 0|0 ENDSEC|0 EOF");
}

std::unique_ptr<KtDbDatabase> loadWarned(const std::string& bytes, KtDbFileReport& report) {
    auto db = std::make_unique<KtDbDatabase>(false);
    if (ktdxfReadBuffer(*db, bytes, "test.dxf", &report) != Morv::eOk) {
        ADD_FAILURE() << report.error;
        return nullptr;
    }
    return db;
}

struct MisfitCase {
    int code;
    const char* value;
    const char* why;                               // the warning's reason
    std::function<bool(const KtDbEntity&)> absent; // the typed read sees no value
    const char* binary;                            // what a binary save does, "" for nothing
};

std::vector<MisfitCase> misfitCases() {
    auto noInt = [](int code) {
        return [code](const KtDbEntity& e) { return e.tags().intOr(code, -7) == -7; };
    };
    auto noReal = [](int code) {
        return [code](const KtDbEntity& e) { return e.tags().realOr(code, -7.5) == -7.5; };
    };
    auto byLayer = [](const KtDbEntity& e) { return e.colorIndex() == 256; };
    const char* notReal = "is not a finite real number";
    return {
        // A name where a pointer belongs, as another CAD program writes it.
        {330, "Standard", "is not a handle",
         [](const KtDbEntity& e) { return e.ownerId().isNull(); }, ""},
        {1005, "G1", "is not a handle", nullptr, ""},
        {62, "70000", "does not fit a 16-bit integer", byLayer, "left out"},
        {62, "red", "is not an integer", byLayer, "left out"},
        {370, "-40000", "does not fit a 16-bit integer",
         [](const KtDbEntity& e) { return e.lineWeight() == -1; }, "left out"},
        {420, "4294967296", "does not fit a 32-bit integer",
         [](const KtDbEntity& e) { return !e.trueColor(); }, "left out"},
        {290, "yes", "is not an integer", noInt(290), "left out"},
        {160, "12x", "is not a 64-bit integer", noInt(160), "left out"},
        {48, "abc", notReal, noReal(48), "left out"},
        {40, "1e999", notReal, noReal(40), "left out"},
        // A binary file holds these, so it keeps them as they are.
        {40, "nan", notReal, noReal(40), ""},
        {40, "-inf", notReal, noReal(40), ""},
        {310, "XYZ", "is not hexadecimal data", nullptr, "left out"},
    };
}

TEST(DxfValueMisfit, LoadsWarnsOnceSeesNoValueAndSavesTheValueAsRead) {
    for (const MisfitCase& c : misfitCases()) {
        const std::string group = std::to_string(c.code) + " " + c.value;
        SCOPED_TRACE(group);
        KtDbFileReport report;
        auto db = loadWarned(lineWith(group), report);
        ASSERT_TRUE(db);
        EXPECT_EQ(report.warnings,
                  std::vector<std::string>{"test.dxf: line 20: value '" + std::string(c.value) +
                                           "' of group code " + std::to_string(c.code) + " " +
                                           c.why + "; kept as read"});
        const auto& line = static_cast<const KtDbEntity&>(*db->impl().entities.at(0)->object);
        EXPECT_EQ(line.tags().value(1), c.value);
        if (c.absent) {
            EXPECT_TRUE(c.absent(line));
        }

        // A text file gives back every group as read, and warns again.
        const std::string text = saveDxf(*db);
        KtDbFileReport again;
        auto back = loadWarned(text, again);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->impl().entities.at(0)->object->tags(), line.tags());
        ASSERT_EQ(again.warnings.size(), 1u);
        const auto what = [](const std::string& w) { return w.substr(w.find(": value")); };
        EXPECT_EQ(what(again.warnings[0]), what(report.warnings[0]));

        // A binary file says what it did with a value it cannot hold; what typed reads see
        // stays the same.
        db->setSaveFormat("AC1015", true);
        std::string binary;
        KtDbFileReport saved;
        ASSERT_EQ(ktdxfWriteBuffer(*db, binary, &saved), Morv::eOk) << saved.error;
        if (*c.binary) {
            EXPECT_EQ(saved.warnings,
                      std::vector<std::string>{"LINE 1A: value '" + std::string(c.value) +
                                               "' of group code " + std::to_string(c.code) +
                                               " does not fit a binary file; " + c.binary});
        } else {
            EXPECT_TRUE(saved.warnings.empty());
        }
        KtDbFileReport fromBinary;
        auto reread = loadWarned(binary, fromBinary);
        ASSERT_TRUE(reread);
        const auto& line2 = static_cast<const KtDbEntity&>(*reread->impl().entities.at(0)->object);
        if (c.absent) {
            EXPECT_TRUE(c.absent(line2));
        }
        if (!*c.binary) {
            EXPECT_EQ(line2.tags().value(1), c.value);
            ASSERT_EQ(fromBinary.warnings.size(), 1u);
            EXPECT_NE(fromBinary.warnings[0].find("test.dxf: byte offset "), std::string::npos);
        }
    }
}

// Flags written unsigned read as they are; a binary file holds their 16 bits, which read
// back signed, and the save says so.
TEST(DxfValueMisfit, AnUnsignedSixteenBitValueIsToldWhenABinaryFileChangesIt) {
    KtDbFileReport report;
    auto db = loadWarned(lineWith("70 40000"), report);
    ASSERT_TRUE(db);
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(db->impl().entities.at(0)->object->tags().intOr(70, 0), 40000);
    EXPECT_NE(saveDxf(*db).find("\n 70\n40000\n"), std::string::npos);

    db->setSaveFormat("AC1015", true);
    std::string binary;
    KtDbFileReport saved;
    ASSERT_EQ(ktdxfWriteBuffer(*db, binary, &saved), Morv::eOk);
    EXPECT_EQ(saved.warnings, std::vector<std::string>{"LINE 1A: value '40000' of group code 70 "
                                                       "does not fit a binary file; written as "
                                                       "-25536"});
}

// Saving to a file tells the same in the report of the save, naming the file.
TEST(DxfValueMisfit, SavingABinaryFileReportsWhatItDid) {
    KtDbFileReport report;
    auto db = loadWarned(lineWith("62 red"), report);
    ASSERT_TRUE(db);
    db->setSaveFormat("AC1015", true);
    const std::string path = testing::TempDir() + "misfit_binary.dxf";
    KtDbFileReport saved;
    ASSERT_EQ(db->saveAs(path, &saved), Morv::eOk) << saved.error;
    EXPECT_EQ(saved.warnings, std::vector<std::string>{path + ": LINE 1A: value 'red' of group "
                                                              "code 62 does not fit a binary "
                                                              "file; left out"});
    std::remove(path.c_str());
    std::remove((path + ".bak").c_str());
}

// A dimension style naming its text style where a handle belongs, as another CAD program
// writes it.
TEST(DxfValueMisfit, ADimensionStyleWithATextStyleNameLoads) {
    const std::string bytes =
        dxfGroups(kR2000 + "0 SECTION|2 TABLES|0 TABLE|2 DIMSTYLE|5 A|70 1|0 DIMSTYLE|105 1D|"
                           "2 Standard|70 0|340 Standard|0 ENDTAB|0 ENDSEC|0 EOF");
    KtDbFileReport report;
    auto db = loadWarned(bytes, report);
    ASSERT_TRUE(db);
    EXPECT_EQ(report.warnings, std::vector<std::string>{"test.dxf: line 32: value 'Standard' of "
                                                        "group code 340 is not a handle; kept "
                                                        "as read"});
    const std::string text = saveDxf(*db);
    EXPECT_NE(text.find("\n340\nStandard\n"), std::string::npos);
}

// A table of more records than 16 bits count, as a DXF library writes it: the count stays
// as read in a text file; a binary file gets the count it can hold, and the save says so.
TEST(DxfValueMisfit, ATableCountBeyondSixteenBitsLoads) {
    const std::string bytes = dxfGroups(kR2000 + "0 SECTION|2 TABLES|0 TABLE|2 LAYER|5 2|70 100002|"
                                                 "0 LAYER|5 10|2 0|70 0|62 7|6 CONTINUOUS|0 ENDTAB|"
                                                 "0 ENDSEC|0 EOF");
    KtDbFileReport report;
    auto db = loadWarned(bytes, report);
    ASSERT_TRUE(db);
    EXPECT_EQ(report.warnings, std::vector<std::string>{"test.dxf: line 22: value '100002' of "
                                                        "group code 70 does not fit a 16-bit "
                                                        "integer; kept as read"});
    EXPECT_EQ(db->impl().tables.at(0).table->object->tags().intOr(70, -1), -1);
    EXPECT_NE(saveDxf(*db).find("\n 70\n100002\n"), std::string::npos);

    db->setSaveFormat("AC1015", true);
    std::string binary;
    KtDbFileReport saved;
    ASSERT_EQ(ktdxfWriteBuffer(*db, binary, &saved), Morv::eOk);
    EXPECT_EQ(saved.warnings, std::vector<std::string>{"value '100002' of the count of table LAYER "
                                                       "does not fit a binary file; written as 1"});
    KtDbFileReport again;
    auto back = loadWarned(binary, again);
    ASSERT_TRUE(back);
    EXPECT_TRUE(again.warnings.empty()) << again.warnings.front();
    EXPECT_EQ(back->impl().tables.at(0).table->object->tags().intOr(70, -1), 1);
}

// A count saturates at the largest 16-bit number; a reader takes that for "this many or more".
TEST(DxfValueMisfit, ATableOfMoreRecordsThanSixteenBitsCountStatesTheMost) {
    std::string groups = kR2000 + "0 SECTION|2 TABLES|0 TABLE|2 LTYPE|5 2|70 1|";
    for (int i = 0; i < 32800; ++i)
        groups += "0 LTYPE|5 " + KtDbHandle(0x100 + static_cast<std::uint64_t>(i)).ascii() +
                  "|2 L" + std::to_string(i) + "|";
    groups += "0 ENDTAB|0 ENDSEC|0 EOF";
    KtDbFileReport report;
    auto db = loadWarned(dxfGroups(groups), report);
    ASSERT_TRUE(db);
    const std::string text = saveDxf(*db);
    EXPECT_NE(text.find("LTYPE\n  5\n2\n 70\n32767\n"), std::string::npos);
    KtDbFileReport again;
    ASSERT_TRUE(loadWarned(text, again));
    EXPECT_TRUE(again.warnings.empty()) << again.warnings.front();
}

} // namespace
