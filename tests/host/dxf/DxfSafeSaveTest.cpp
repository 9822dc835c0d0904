/*
 * Tests saving to disk through saveAs and reading through readDxfFile, each in a fresh temporary
 * directory. A save replaces the target and moves the previous file to a .bak beside it. A failed
 * save leaves the old file and the directory listing as they were, and reports the path followed
 * by the system's reason.
 */
#include "DxfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class DxfSafeSave : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the pattern in place, so the string holds the created
    // directory's name afterwards.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "dxfsave.XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        db_ = loadDxf(fileBytes(fixturePath("r2010_utf8.dxf")));
        ASSERT_TRUE(db_);
    }
    void TearDown() override {
        std::error_code ec;
        // Write permission is given back first, because the read-only test removes it and
        // remove_all could not delete the contents without it. The error_code overloads keep
        // cleanup from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // Sorted so that listings compare equal whatever order the directory yields.
        std::sort(names.begin(), names.end());
        return names;
    }
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }

    fs::path dir_;
    std::unique_ptr<KtDbDatabase> db_;
};

TEST_F(DxfSafeSave, KeepsThePreviousFileAsBak) {
    const fs::path target = dir_ / "plan.dxf";
    write(target, "previous");
    KtDbFileReport report;
    ASSERT_EQ(db_->saveAs(target.string(), &report), Morv::eOk) << report.error;
    // The file on disk holds the same bytes that saving to a buffer produces.
    EXPECT_EQ(fileBytes(target.string()), saveDxf(*db_));
    EXPECT_EQ(fileBytes(target.string() + ".bak"), "previous");
    EXPECT_EQ(entries(), (std::vector<std::string>{"plan.dxf", "plan.dxf.bak"}));

    // The saved file reads back, and a second save moves the first one to .bak.
    KtDbDatabase back(false);
    ASSERT_EQ(back.readDxfFile(target.string(), &report), Morv::eOk) << report.error;
    EXPECT_EQ(back.originalFileName(), target.string());
    ASSERT_EQ(back.saveAs(target.string(), &report), Morv::eOk) << report.error;
    // A second save over the file moves the first save's bytes into the .bak.
    EXPECT_EQ(fileBytes(target.string() + ".bak"), saveDxf(*db_));
}

TEST_F(DxfSafeSave, AFailedSaveLeavesTheOldFileAndSaysWhy) {
    const fs::path target = dir_ / "plan.dxf";
    write(target, "previous");
    struct Case {
        const char* what;
        fs::path path;
        const char* reason;
    };
    // The previous file cannot be kept when a directory is in the way of its .bak.
    fs::create_directories(dir_ / "plan.dxf.bak" / "inside");
    write(dir_ / "file", "x");
    const Case cases[] = {
        {"missing directory", dir_ / "missing" / "plan.dxf", "No such file or directory"},
        {"a file as directory", dir_ / "file" / "plan.dxf", "Not a directory"},
        {"a directory in the way of the .bak", target, "Is a directory"},
        {"a directory as the target", dir_ / "plan.dxf.bak", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KtDbFileReport report;
        EXPECT_EQ(db_->saveAs(c.path.string(), &report), Morv::eFileError);
        // rfind at position 0 checks that the error starts with the path and ": ".
        EXPECT_EQ(report.error.rfind(c.path.string() + ": ", 0), 0u) << report.error;
        EXPECT_NE(report.error.find(c.reason), std::string::npos) << report.error;
        EXPECT_EQ(fileBytes(target.string()), "previous");
        // No temporary file or partial .bak is left behind after a failure.
        EXPECT_EQ(entries(), (std::vector<std::string>{"file", "plan.dxf", "plan.dxf.bak"}));
    }
}

TEST_F(DxfSafeSave, AReadOnlyDirectoryRefusesTheSave) {
    // The super-user can write regardless of mode bits, so the test could not fail the save.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    const fs::path target = dir_ / "plan.dxf";
    write(target, "previous");
    fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    KtDbFileReport report;
    EXPECT_EQ(db_->saveAs(target.string(), &report), Morv::eFileError);
    EXPECT_NE(report.error.find("Permission denied"), std::string::npos) << report.error;
    EXPECT_EQ(fileBytes(target.string()), "previous");
}

TEST_F(DxfSafeSave, ReadingAMissingFileNamesIt) {
    KtDbDatabase db(false);
    KtDbFileReport report;
    const std::string path = (dir_ / "nothing.dxf").string();
    EXPECT_EQ(db.readDxfFile(path, &report), Morv::eFileError);
    EXPECT_EQ(report.error, path + ": cannot open: No such file or directory");
    // A directory given as the path is also refused, and neither failed read leaves any slots
    // behind.
    EXPECT_EQ(db.readDxfFile(dir_.string(), &report), Morv::eFileError);
    EXPECT_TRUE(db.impl().slots.empty());
}

} // namespace
