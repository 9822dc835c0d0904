#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// Points the settings store at a fresh folder for the life of the object, so that a test
// never reads or writes the user's real settings.
class TempSettingsHome {
public:
    TempSettingsHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-settings-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        setenv("BRISKO_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~TempSettingsHome() {
        unsetenv("BRISKO_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    TempSettingsHome(const TempSettingsHome&) = delete;
    TempSettingsHome& operator=(const TempSettingsHome&) = delete;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};
