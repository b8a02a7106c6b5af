#include "app.h"

#include <cstdio>
#include <cstdlib>

#include "internal/scanner/scanner.h"

// Placeholder bodies; each module fills in its own operations.
namespace calyra {

App::App(EndpointTable endpoints) : endpoints_(std::move(endpoints)) {}
App::~App() = default;

std::shared_ptr<App> NewApp(EndpointTable endpoints) {
  return std::make_shared<App>(std::move(endpoints));
}

void App::startup(Context ctx) {
  if (auto st = startupStores(std::move(ctx)); !st) {
    std::fprintf(stderr, "failed to open history db: %s\n", st.error().text().c_str());
    std::exit(1);
  }
}
Status App::startupStores(Context ctx) {
  ctx_ = std::move(ctx);
  return {};
}
void App::shutdown() {}
Context App::context() {
  return ctx_;
}

settings::Config App::GetSettings() {
  return {};
}
Status App::SaveSettings(settings::Config) {
  return fail("not implemented");
}
Status App::SetAPIKey(std::string, std::string) {
  return fail("not implemented");
}
bool App::HasAPIKey(std::string) {
  return false;
}
Status App::CreateProject(history::Project) {
  return fail("not implemented");
}
Status App::UpdateProject(history::Project) {
  return fail("not implemented");
}
Result<std::vector<history::Project>> App::ListProjects() {
  return fail("not implemented");
}
Result<history::Project> App::GetProject(std::string) {
  return fail("not implemented");
}
Status App::AddMessage(history::Message) {
  return fail("not implemented");
}
Result<std::vector<history::Message>> App::GetMessages(std::string) {
  return fail("not implemented");
}
Result<std::vector<history::ProviderModel>> App::GetCachedModels(std::string) {
  return fail("not implemented");
}
std::string App::AnalyzePath(std::string path) {
  return scanner::AnalyzePath(path);
}
std::string App::ExportChat(std::vector<history::Message>) {
  return "";
}
Status App::SaveProjectFiles(std::string, std::optional<templates::ProjectFiles>) {
  return fail("not implemented");
}
std::string App::GetVersion() {
  return "0.1.1";
}
std::string App::Greet(std::string name) {
  return "Hello " + name + ", Calyra is alive!";
}
void App::waitStarted() {}

}  // namespace calyra
