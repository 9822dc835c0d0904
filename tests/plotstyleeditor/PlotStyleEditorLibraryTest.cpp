// The editor library as the module uses it: loaded by its full path, its one entry point
// run on a table while a test answers the dialog.

#include "BriskoPlotStyleTable.h"
#include "BriskoUiService.h"
#include "DialogDriver.h"
#include "KtCmColor.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using EditTable = bool (*)(const char*, QWidget*);

// Reads the file raw so a test can compare it byte for byte before and after.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class EditorLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // With an absolute path dlopen loads that exact file rather than searching the library
        // path.
        ASSERT_TRUE(fs::path(BRISKO_PLOTSTYLE_EDITOR).is_absolute());
        // RTLD_NOW resolves every symbol at load, so a missing one fails here, not mid-test;
        // RTLD_LOCAL keeps the library's symbols out of the global namespace.
        lib_ = dlopen(BRISKO_PLOTSTYLE_EDITOR, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        // The entry point takes a table path and a parent widget and returns whether the table was
        // saved.
        edit_ = reinterpret_cast<EditTable>(dlsym(lib_, "editPStyleTable"));
        ASSERT_NE(edit_, nullptr) << dlerror();
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        // Set only after a successful dlopen, so a failed SetUp closes nothing.
        if (lib_)
            dlclose(lib_);
    }

    // Copies a stock table into the temporary folder so each test edits its own copy; copy_file
    // fails if the target already exists.
    std::string copyOf(const std::string& name) {
        const std::string to = dir_.filePath(QString::fromStdString(name)).toStdString();
        fs::copy_file(fs::path(BRISKO_SUPPORT_DIR) / "plotstyles" / name, to);
        return to;
    }

    // A load failure is reported but the test goes on with the table as loaded.
    static BriskoPlotStyleTable reread(const std::string& path) {
        BriskoPlotStyleTable t;
        std::string why;
        EXPECT_TRUE(t.load(path, why)) << why;
        return t;
    }

    void* lib_ = nullptr;
    EditTable edit_ = nullptr;
    QTemporaryDir dir_;
};

// Selects a style, types a colour and presses the button named button.
void typeColour(QDialog* d, int row, const QString& colour, const char* button) {
    // Widgets are found by object name; if any is missing the ASSERT ends only this helper.
    auto* styles = d->findChild<QListWidget*>(QStringLiteral("styles"));
    auto* color = d->findChild<QLineEdit*>(QStringLiteral("color"));
    auto* press = d->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(styles && color && press);
    styles->setCurrentRow(row);
    typeInto(color, colour);
    press->click();
}

TEST_F(EditorLibrary, SavesAChangedColourAndNothingElse) {
    const std::string path = copyOf("grayscale.ctb");
    const BriskoPlotStyleTable before = reread(path);
    bool answered = false;
    // The handler acts on the modal dialog the entry point opens; answered shows it ran.
    whenModal<QDialog>([&](QDialog* d) {
        answered = true;
        typeColour(d, 4, QStringLiteral("#12ab34"), "save");
    });
    EXPECT_TRUE(edit_(path.c_str(), nullptr));
    EXPECT_TRUE(answered);

    BriskoPlotStyleTable expected = before;
    // Colour and mode colour both take the typed colour; comparing the whole table checks that
    // nothing else moved.
    const std::int32_t colour = BriskoPlotStyle::trueColor(0x12, 0xab, 0x34);
    expected.styles[4].color = colour;
    expected.styles[4].modeColor = colour;
    EXPECT_EQ(reread(path), expected);
}

// Answers the colour dialog with one true colour.
class ColourAnswer : public BriskoBatchUiService {
public:
    // Counts calls and answers with RGB 0x20,0x40,0x60, ignoring the other arguments.
    bool colorDialog(KtCmColor& color, bool, const KtCmColor&, int) override {
        ++shown;
        color.setRGB(0x20, 0x40, 0x60);
        return true;
    }
    int shown = 0;
};

TEST_F(EditorLibrary, TakesTheColourDialogsChoiceAndIndexColours) {
    const std::string path = copyOf("grayscale.ctb");
    const BriskoPlotStyleTable before = reread(path);
    ColourAnswer answer;
    // The previous service is put back right after the edit, before any check can end the test.
    BriskoUiService* previous = briskoSetUiService(&answer);
    whenModal<QDialog>([](QDialog* d) {
        auto* styles = d->findChild<QListWidget*>(QStringLiteral("styles"));
        auto* choose = d->findChild<QPushButton*>(QStringLiteral("chooseColor"));
        ASSERT_TRUE(styles && choose);
        // Row 1 takes its colour from the colour dialog through chooseColor; row 2 then gets the
        // index 5 typed.
        styles->setCurrentRow(1);
        choose->click();
        typeColour(d, 2, QStringLiteral("5"), "save");
    });
    const bool saved = edit_(path.c_str(), nullptr);
    briskoSetUiService(previous);
    EXPECT_TRUE(saved);
    EXPECT_EQ(answer.shown, 1);

    BriskoPlotStyleTable expected = before;
    expected.styles[1].color = expected.styles[1].modeColor =
        BriskoPlotStyle::trueColor(0x20, 0x40, 0x60);
    // The typed index 5 shows in the low byte of the stored colour.
    expected.styles[2].color = expected.styles[2].modeColor =
        static_cast<std::int32_t>(0xC3000005u);
    EXPECT_EQ(reread(path), expected);
}

// Keeps the message boxes shown.
class MessageLog : public BriskoBatchUiService {
public:
    int messageBox(const std::string& text, const std::string&, int) override {
        texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> texts;
};

TEST_F(EditorLibrary, AFailedSaveIsToldAndTheDialogStaysWithTheFileAsItWas) {
    const std::string path = copyOf("monochrome.ctb");
    const std::string bytes = bytesOf(path);
    // A folder where the previous file would be kept makes the save fail.
    fs::create_directories(path + ".bak/x");
    MessageLog log;
    BriskoUiService* previous = briskoSetUiService(&log);
    bool stayed = false;
    whenModal<QDialog>([&](QDialog* d) {
        typeColour(d, 0, QStringLiteral("#ff0000"), "save");
        // Read right after the failed save: the dialog must still be open.
        stayed = d->isVisible();
        auto* cancel = d->findChild<QPushButton*>(QStringLiteral("cancel"));
        ASSERT_TRUE(cancel);
        cancel->click();
    });
    const bool saved = edit_(path.c_str(), nullptr);
    briskoSetUiService(previous);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(stayed);
    // One message tells of the failure, and the file keeps its original bytes.
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_NE(log.texts[0].find("not saved"), std::string::npos) << log.texts[0];
    EXPECT_EQ(bytesOf(path), bytes);
}

TEST_F(EditorLibrary, SavingKeepsAColourOfAFormTheEditorDoesNotWrite) {
    BriskoPlotStyleTable table = BriskoPlotStyleTable::newNamedTable();
    // A colour value in a form the editor does not write itself; saving unchanged must keep it.
    table.styles[0].color = table.styles[0].modeColor = static_cast<std::int32_t>(0xC5000007u);
    const std::string path = dir_.filePath(QStringLiteral("other.stb")).toStdString();
    std::string why;
    ASSERT_TRUE(table.save(path, why)) << why;
    // Saves without changing anything.
    whenModal<QDialog>([](QDialog* d) {
        auto* save = d->findChild<QPushButton*>(QStringLiteral("save"));
        ASSERT_TRUE(save);
        save->click();
    });
    EXPECT_TRUE(edit_(path.c_str(), nullptr));
    EXPECT_EQ(reread(path), table);
}

TEST_F(EditorLibrary, CancelLeavesTheFileAlone) {
    const std::string path = copyOf("monochrome.ctb");
    const std::string bytes = bytesOf(path);
    // Cancel after an edit returns false and writes nothing.
    whenModal<QDialog>([](QDialog* d) { typeColour(d, 0, QStringLiteral("#ff0000"), "cancel"); });
    EXPECT_FALSE(edit_(path.c_str(), nullptr));
    EXPECT_EQ(bytesOf(path), bytes);
}

TEST_F(EditorLibrary, AddsANamedStyleThroughTheDialog) {
    const std::string path = copyOf("brisko.stb");
    const std::size_t styles = reread(path).styles.size();
    whenModal<QDialog>([](QDialog* d) {
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("newStyleName"));
        auto* add = d->findChild<QPushButton*>(QStringLiteral("addStyle"));
        auto* save = d->findChild<QPushButton*>(QStringLiteral("save"));
        ASSERT_TRUE(name && add && save);
        auto* styles = d->findChild<QListWidget*>(QStringLiteral("styles"));
        auto* remove = d->findChild<QPushButton*>(QStringLiteral("deleteStyle"));
        ASSERT_TRUE(styles && remove);
        // Normal cannot be deleted, so the delete button is disabled while it is selected.
        const auto normal = styles->findItems(QStringLiteral("Normal"), Qt::MatchExactly);
        ASSERT_EQ(normal.size(), 1);
        styles->setCurrentItem(normal.front());
        EXPECT_FALSE(remove->isEnabled());
        // Adding "Hidden edges" and saving grows the table by one style.
        typeInto(name, QStringLiteral("Hidden edges"));
        add->click();
        save->click();
    });
    EXPECT_TRUE(edit_(path.c_str(), nullptr));
    const BriskoPlotStyleTable after = reread(path);
    EXPECT_EQ(after.styles.size(), styles + 1);
    EXPECT_TRUE(after.findStyle("Hidden edges"));
}

TEST_F(EditorLibrary, ATableThatCannotBeReadOpensNoDialog) {
    const std::string missing = dir_.filePath(QStringLiteral("none.stb")).toStdString();
    MessageLog log;
    BriskoUiService* previous = briskoSetUiService(&log);
    // No dialog handler is set because none should open; the missing file is told once and is not
    // created.
    const bool saved = edit_(missing.c_str(), nullptr);
    briskoSetUiService(previous);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(fs::exists(missing));
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_NE(log.texts[0].find("cannot be opened"), std::string::npos) << log.texts[0];
}

} // namespace
