#include "internal/settings/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace calyra::settings {
namespace {

namespace fs = std::filesystem;
using calyra::testing::fileMode;
using calyra::testing::readFile;
using calyra::testing::TempHome;
using calyra::testing::writeFile;

constexpr const char* kDefaultsText = R"({
  "providers": {},
  "default_provider": "",
  "appearance": "dark",
  "default_license": "AGPL-3.0",
  "default_project_dir": "~/Development",
  "font": "JetBrains Mono"
})";

class ConfigTest : public ::testing::Test {
 protected:
  fs::path file() const { return home_.dataDir() / "config.json"; }
  void putFile(std::string_view text) {
    fs::create_directories(home_.dataDir());
    writeFile(file(), text);
  }
  TempHome home_;
};

TEST_F(ConfigTest, NoFileGivesDefaultsAndCreatesOnlyThePrivateDirectory) {
  auto cfg = LoadConfig();
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_EQ(*cfg, DefaultConfig());
  ASSERT_TRUE(cfg->Providers.has_value());
  EXPECT_TRUE(cfg->Providers->empty());
  EXPECT_EQ(fileMode(home_.dataDir()), 0700u);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ConfigTest, ExistingDirectoryKeepsItsPermission) {
  fs::create_directory(home_.dataDir());
  fs::permissions(home_.dataDir(), fs::perms(0751));
  auto path = configPath();
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_EQ(*path, file());
  EXPECT_EQ(fileMode(home_.dataDir()), 0751u);
}

TEST_F(ConfigTest, UndecodableFilesFailAndStayUntouched) {
  const char* cases[] = {
      "{",                                                 // not JSON
      "",                                                  // empty file
      R"({"appearance": 5})",                              // wrong type
      R"({"providers": []})",                              // wrong type for the map
      R"({"providers": {"claude": {"endpoint": true}}})",  // wrong type inside
      R"([])",                                             // not an object
      R"({"font": "x"} trailing)",                         // garbage after the value
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    putFile(text);
    auto cfg = LoadConfig();
    EXPECT_FALSE(cfg);
    EXPECT_EQ(readFile(file()), text);
  }
}

TEST_F(ConfigTest, FilesNestedPastTheLimitOrTooLongFailLikeInvalidJson) {
  for (std::size_t depth : {10u, 256u, 257u, 100'000u, 1'000'000u}) {
    SCOPED_TRACE(depth);
    // The settings object is the first level.
    const std::string text = R"({"appearance":"light","x":)" + std::string(depth - 1, '[') +
                             std::string(depth - 1, ']') + "}";
    putFile(text);
    auto cfg = LoadConfig();
    if (depth <= 256) {
      ASSERT_TRUE(cfg) << cfg.error().text();
      EXPECT_EQ(cfg->Appearance, "light");
    } else {
      ASSERT_FALSE(cfg);
      // The deepest of them is also past the size limit, which is checked first.
      EXPECT_EQ(cfg.error().text(), text.size() > kMaxConfigBytes
                                        ? "json: text longer than 1048576 bytes"
                                        : "json: nesting deeper than 256 levels");
    }
  }
  // Past the size limit the file is not read further than the limit.
  std::string padded = R"({"appearance":"light")";
  padded += std::string(kMaxConfigBytes - padded.size() - 1, ' ') + "}";
  putFile(padded);
  ASSERT_TRUE(LoadConfig());
  putFile(padded + " ");
  auto cfg = LoadConfig();
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().text(), "json: text longer than 1048576 bytes");
  EXPECT_EQ(readFile(file()), padded + " ");
}

TEST_F(ConfigTest, WrongTypeErrorNamesTheKey) {
  putFile(R"({"appearance": 5})");
  auto cfg = LoadConfig();
  ASSERT_FALSE(cfg);
  EXPECT_NE(cfg.error().text().find("appearance"), std::string::npos) << cfg.error().text();
}

TEST_F(ConfigTest, EmptyObjectGivesEmptyTextsAndNoProviderMap) {
  putFile("{}");
  auto cfg = LoadConfig();
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_EQ(*cfg, Config{});
  EXPECT_FALSE(cfg->Providers.has_value());
  EXPECT_EQ(encodeConfig(*cfg), R"({
  "providers": null,
  "default_provider": "",
  "appearance": "",
  "default_license": "",
  "default_project_dir": "",
  "font": ""
})");
}

TEST_F(ConfigTest, KeysMatchWithoutRegardToCaseAndUnknownKeysAreIgnored) {
  putFile(R"({"FONT": "Fira Code", "Default_Provider": "claude", "colour": "red",
              "PROVIDERS": {"claude": {"Endpoint": "https://e", "DEFAULT_MODEL": "m", "x": 1}},
              "appearance": null})");
  auto cfg = LoadConfig();
  ASSERT_TRUE(cfg) << cfg.error().text();
  Config want;
  want.Font = "Fira Code";
  want.DefaultProvider = "claude";
  want.Providers = std::map<std::string, ProviderConfig>{{"claude", {"https://e", "m"}}};
  EXPECT_EQ(*cfg, want);
}

TEST_F(ConfigTest, SaveWritesTheExactLayout) {
  ASSERT_TRUE(SaveConfig(DefaultConfig()));
  EXPECT_EQ(readFile(file()), kDefaultsText);

  Config cfg = DefaultConfig();
  cfg.Providers = std::map<std::string, ProviderConfig>{
      {"opencode-zen", {"https://z", "big"}}, {"claude", {"https://c", ""}}, {"deepseek", {}}};
  cfg.Appearance = "light";
  ASSERT_TRUE(SaveConfig(cfg));
  EXPECT_EQ(readFile(file()), R"({
  "providers": {
    "claude": {
      "endpoint": "https://c",
      "default_model": ""
    },
    "deepseek": {
      "endpoint": "",
      "default_model": ""
    },
    "opencode-zen": {
      "endpoint": "https://z",
      "default_model": "big"
    }
  },
  "default_provider": "",
  "appearance": "light",
  "default_license": "AGPL-3.0",
  "default_project_dir": "~/Development",
  "font": "JetBrains Mono"
})");
  auto back = LoadConfig();
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, cfg);
}

TEST_F(ConfigTest, InvalidUtf8IsWrittenAsReplacementCharacter) {
  Config cfg = DefaultConfig();
  cfg.Font = "Mono\xff\xfe";
  ASSERT_TRUE(SaveConfig(cfg));
  auto back = LoadConfig();
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->Font, "Mono\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(ConfigTest, NewFileIsPrivateAndExistingFileKeepsItsMode) {
  ASSERT_TRUE(SaveConfig(DefaultConfig()));
  EXPECT_EQ(fileMode(file()), 0600u);
  fs::permissions(file(), fs::perms(0644));
  Config cfg = DefaultConfig();
  cfg.Font = "Roboto Mono";
  ASSERT_TRUE(SaveConfig(cfg));
  EXPECT_EQ(fileMode(file()), 0644u);
  // The temporary file is renamed away, never left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(home_.dataDir()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"config.json"});
}

TEST_F(ConfigTest, FileSystemFailuresAreReported) {
  // A directory where the file should be: reading and replacing both fail, nothing is lost.
  fs::create_directories(file());
  auto cfg = LoadConfig();
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().text(), "read " + file().string() + ": is a directory");
  auto saved = SaveConfig(DefaultConfig());
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text().starts_with("rename " + file().string() + ": "))
      << saved.error().text();
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.dataDir()), {}), 1);
}

TEST_F(ConfigTest, DataDirectoryThatCannotBeMadeFailsEveryOperation) {
  writeFile(home_.dataDir(), "not a directory");
  const std::string want = "mkdir " + home_.dataDir().string() + ": not a directory";
  auto path = configPath();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().text(), want);
  auto cfg = LoadConfig();
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().text(), want);
  auto saved = SaveConfig(DefaultConfig());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), want);
}

TEST_F(ConfigTest, ConcurrentSavesLeaveOneWholeRecord) {
  std::vector<Config> configs;
  for (int i = 0; i < 8; ++i) {
    Config cfg = DefaultConfig();
    cfg.Font = "font-" + std::to_string(i);
    cfg.DefaultProjectDir = std::string(2000 + i * 500, static_cast<char>('a' + i));
    configs.push_back(cfg);
  }
  {
    std::vector<std::jthread> threads;
    for (const auto& cfg : configs)
      threads.emplace_back([&cfg] {
        for (int n = 0; n < 20; ++n) EXPECT_TRUE(SaveConfig(cfg));
      });
  }
  auto back = LoadConfig();
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_NE(std::find(configs.begin(), configs.end(), *back), configs.end());
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.dataDir()), {}), 1);
}

}  // namespace
}  // namespace calyra::settings
