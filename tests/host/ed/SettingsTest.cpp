/*
 * Tests a settings store that imitates registry keys on top of one ini file in the folder the
 * environment names: keys are made with their parents, found in any case, hold typed string and
 * number values, and go with everything below them. Each TempSettingsHome points the store at a
 * fresh folder, so a test starts empty. Host services and the morvConfig layer sit on the same
 * keys, with a profile's values below the product root's Profiles key.
 */
#include "BriskoSettings.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Made before each test and destroyed after it; the settings calls read and write the folder
    // it provides, which briskoSettingsFolder is expected to report.
    TempSettingsHome home;
};

TEST_F(SettingsTest, StoreLivesInOneIniFileInTheFolderTheEnvironmentNames) {
    EXPECT_EQ(briskoSettingsFolder(), home.folder());
    BriskoRegKey key;
    ASSERT_EQ(key.create("Software\\Probe"), Morv::eOk);
    ASSERT_EQ(key.setString("Name", "value"), Morv::eOk);
    std::ifstream in(home.folder() + "/Brisko.ini");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("value"), std::string::npos);
}

TEST_F(SettingsTest, KeysAreCreatedWithTheKeysAboveThemAndOpenWithoutRegardToCase) {
    BriskoRegKey key;
    EXPECT_EQ(key.open("Software\\A\\B"), Morv::eKeyNotFound);
    // The leading HKEY_CURRENT_USER part is stripped, so this makes the very key the open above
    // failed to find, with Software\\A on the way.
    ASSERT_EQ(key.create("HKEY_CURRENT_USER\\Software\\A\\B"), Morv::eOk);
    EXPECT_TRUE(BriskoRegKey::exists("Software\\A"));
    EXPECT_TRUE(BriskoRegKey::exists("software\\a\\b"));
    BriskoRegKey parent;
    ASSERT_EQ(parent.open("SOFTWARE\\a"), Morv::eOk);
    EXPECT_EQ(parent.subKeyNames(), std::vector<std::string>{"B"});
    // Only a whole first part names the user's root.
    ASSERT_EQ(key.create("HKEY_CURRENT_USERS\\C"), Morv::eOk);
    EXPECT_FALSE(BriskoRegKey::exists("C"));
    // The near-miss root stays an ordinary top key, so the key is found only with that part in
    // front, in any case.
    EXPECT_TRUE(BriskoRegKey::exists("hkey_current_users\\c"));
}

TEST_F(SettingsTest, StringAndNumberValuesAndTheDefaultValueKeepTheirTypes) {
    BriskoRegKey key;
    ASSERT_EQ(key.create("Software\\Values"), Morv::eOk);
    ASSERT_EQ(key.setString("", "the default"), Morv::eOk);
    ASSERT_EQ(key.setString("Text", "Grüße/\\x"), Morv::eOk);
    ASSERT_EQ(key.setDword("Number", 0xFFFFFFFEu), Morv::eOk);

    BriskoRegKey reader;
    ASSERT_EQ(reader.open("software\\values"), Morv::eOk);
    std::string s;
    std::uint32_t n = 0;
    EXPECT_EQ(reader.getString("", s), Morv::eOk);
    EXPECT_EQ(s, "the default");
    EXPECT_EQ(reader.getString("TEXT", s), Morv::eOk);
    EXPECT_EQ(s, "Grüße/\\x");
    EXPECT_EQ(reader.getDword("number", n), Morv::eOk);
    EXPECT_EQ(n, 0xFFFFFFFEu);
    // A number read of a string value, or the reverse, gives eNotThatKindOfClass instead of a
    // conversion.
    EXPECT_EQ(reader.getDword("Text", n), Morv::eNotThatKindOfClass);
    EXPECT_EQ(reader.getString("Number", s), Morv::eNotThatKindOfClass);
    EXPECT_EQ(reader.getString("Missing", s), Morv::eKeyNotFound);
    // reader was opened, not created, and an opened key refuses writes.
    EXPECT_EQ(reader.setString("Text", "x"), Morv::eNotOpenForWrite);
}

TEST_F(SettingsTest, DeletingAKeyTakesItsValuesAndSubKeysAndAValueGoesAlone) {
    BriskoRegKey key;
    ASSERT_EQ(key.create("Software\\Gone\\Below"), Morv::eOk);
    ASSERT_EQ(key.setDword("N", 1), Morv::eOk);
    ASSERT_EQ(key.setDword("M", 2), Morv::eOk);
    // Value names ignore case too, so "n" removes "N"; a second delete finds nothing.
    ASSERT_EQ(key.deleteValue("n"), Morv::eOk);
    EXPECT_EQ(key.deleteValue("n"), Morv::eKeyNotFound);
    std::uint32_t v = 0;
    EXPECT_EQ(key.getDword("M", v), Morv::eOk);

    EXPECT_EQ(BriskoRegKey::deleteKey("Software\\Gone"), Morv::eOk);
    EXPECT_FALSE(BriskoRegKey::exists("Software\\Gone\\Below"));
    EXPECT_TRUE(BriskoRegKey::exists("Software"));
    EXPECT_EQ(BriskoRegKey::deleteKey("Software\\Gone"), Morv::eKeyNotFound);
}

TEST_F(SettingsTest, HostServicesNameTheProductRootAndACurrentProfile) {
    BriskoHostServices* host = briskoHostServices();
    std::string root = host->userRegistryProductRootKey();
    BriskoRegKey profiles;
    ASSERT_EQ(profiles.open(root + "\\Profiles"), Morv::eOk);
    std::string profile;
    ASSERT_EQ(profiles.getString("", profile), Morv::eOk);
    EXPECT_FALSE(profile.empty());
    EXPECT_EQ(host->currentProfileName(), profile);
    EXPECT_TRUE(BriskoRegKey::exists(root + "\\Profiles\\" + profile));
    EXPECT_EQ(host->userSettingsFolder(), home.folder());
    EXPECT_EQ(host->productName(), "Brisko");
}

TEST_F(SettingsTest, ConfigValuesKeepTheirTypeAndAddLeavesAPresentValueAlone) {
    BriskoConfig* config = morvConfig();
    const char* path = "UserInterfaceSettings\\Dlg";
    resbuf in{};
    in.restype = kRtShort;
    in.resval.rint = 1;
    ASSERT_EQ(config->setValue(BriskoConfig::kCurrentProfile, path, "Option", &in), kRtNorm);
    in.resval.rint = 0;
    // addValue leaves a present value alone and reports kRtError, so Option stays 1, as the read
    // below checks.
    EXPECT_EQ(config->addValue(BriskoConfig::kCurrentProfile, path, "Option", &in), kRtError);
    in.restype = kRtStr;
    in.resval.rstring = const_cast<char*>("/home/u/states");
    EXPECT_EQ(config->addValue(BriskoConfig::kCurrentProfile, path, "Folder", &in), kRtNorm);

    resbuf out{};
    ASSERT_EQ(config->getValue(BriskoConfig::kCurrentProfile, path, "Option", &out), kRtNorm);
    EXPECT_EQ(out.restype, kRtShort);
    EXPECT_EQ(out.resval.rint, 1);
    ASSERT_EQ(config->getValue(BriskoConfig::kCurrentProfile, path, "folder", &out), kRtNorm);
    ASSERT_EQ(out.restype, kRtStr);
    EXPECT_STREQ(out.resval.rstring, "/home/u/states");
    // A string read hands the caller a copy to free with delete[].
    delete[] out.resval.rstring;
    EXPECT_EQ(config->getValue(BriskoConfig::kProduct, path, "Option", &out), kRtError);
    // The value was written for the current profile, so the kProduct read finds nothing there;
    // scope 3 gives kRtError too.
    EXPECT_EQ(config->getValue(3, path, "Option", &out), kRtError);

    // The profile's values sit in the registry below the profile's key.
    std::string key = briskoHostServices()->userRegistryProductRootKey() + "\\Profiles\\" +
                      briskoHostServices()->currentProfileName() + "\\" + path;
    EXPECT_TRUE(BriskoRegKey::exists(key));
}

TEST(SettingsStore, AStoreThatCannotBeWrittenSaysSo) {
    TempSettingsHome home;
    std::string blocker = home.folder() + "/file";
    std::ofstream(blocker) << "not a folder";
    // The store's folder path now runs through an ordinary file, so the folder cannot be made and
    // writes fail with eFileError.
    setenv("BRISKO_CONFIG_HOME", (blocker + "/settings").c_str(), 1);
    BriskoRegKey key;
    EXPECT_EQ(key.create("Software\\Probe"), Morv::eFileError);
    resbuf value{};
    value.restype = kRtShort;
    EXPECT_EQ(morvConfig()->setValue(BriskoConfig::kProduct, "X", "Y", &value), kRtError);
}

TEST(SettingsStore, AFreshFolderStartsEmpty) {
    {
        TempSettingsHome first;
        BriskoRegKey key;
        key.create("Software\\Kept");
    }
    TempSettingsHome second;
    // Nothing created under the first home shows under the second, which starts with an empty
    // store.
    EXPECT_FALSE(BriskoRegKey::exists("Software\\Kept"));
}

} // namespace
