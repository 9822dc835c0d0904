#include "EdFixture.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Points the settings store at a fresh folder before any test runs, so that no test reads
// or writes the user's own settings.
class SettingsInTempFolder : public testing::Environment {
public:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("brisko-ed-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ::setenv("BRISKO_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

SettingsInTempFolder* environment =
    static_cast<SettingsInTempFolder*>(testing::AddGlobalTestEnvironment(new SettingsInTempFolder));

} // namespace

std::string testConfigHome() {
    return environment->dir_.string();
}
