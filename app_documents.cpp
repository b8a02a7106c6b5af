// The conversation export and the project documents of App.
#include <filesystem>
#include <string_view>

#include "app.h"
#include "internal/fsys/dirs.h"
#include "internal/settings/files.h"

namespace calyra {

namespace fs = std::filesystem;

namespace {

// The name becomes one directory and one file name under the project root: it must not
// climb out of it or name the root itself.
bool isPlainComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The project root of the settings; a leading "~/" stands for the home directory.
Result<fs::path> projectRoot(const std::string& setting) {
  if (!setting.starts_with("~/")) return fs::path(setting);
  auto home = settings::homeDir();
  if (!home) return fail(home.error());
  return *home / setting.substr(2);
}

}  // namespace

std::string App::ExportChat(std::vector<history::Message> messages) {
  std::string out = exportHeader(messages);
  for (const auto& m : messages) {
    out.append("### ").append(m.Role).append("\n\n");
    out.append(m.Content).append("\n\n---\n\n");
  }
  return out;
}

Status App::SaveProjectFiles(std::string name, std::optional<templates::ProjectFiles> files) {
  if (!isPlainComponent(name)) return fail("invalid project name: " + name);
  if (!files) return fail("missing project files");
  waitStarted();
  const auto cfg = cfg_.load();
  auto root = projectRoot(cfg->DefaultProjectDir);
  if (!root) return fail(root.error());

  const fs::path dir = *root / name;
  if (auto made = fsys::makeDirs(dir, 0755); !made) return made;
  const std::pair<std::string, const std::string*> documents[] = {
      {name + ".md", &files->ProjectMD},
      {"agents.md", &files->AgentsMD},
      {"plan.md", &files->PlanMD},
      {"README.md", &files->ReadmeMD},
  };
  for (const auto& [file, content] : documents) {
    if (auto written = settings::writeFile(dir / file, *content, 0644); !written) return written;
  }
  return {};
}

}  // namespace calyra
