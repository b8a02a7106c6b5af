#include "app.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "internal/history/search_index.h"
#include "internal/scanner/budget.h"
#include "internal/settings/keychain.h"

namespace calyra {

namespace {

// Answer of a store operation when start-up could not open the store (only seen by tests:
// the application itself ends the process then).
Error storeNotOpen() {
  return Error("history: store is not open");
}

}  // namespace

App::App(EndpointTable endpoints) : endpoints_(std::move(endpoints)) {}
App::~App() = default;

std::shared_ptr<App> NewApp(EndpointTable endpoints) {
  return std::make_shared<App>(std::move(endpoints));
}

// ---- lifecycle ------------------------------------------------------------------------------

void App::startup(Context ctx) {
  if (auto opened = startupStores(std::move(ctx)); !opened) {
    // A file from a newer build is refused in its own words alone.
    if (history::isNewerSchema(opened.error()))
      std::fprintf(stderr, "%s\n", opened.error().text().c_str());
    else
      std::fprintf(stderr, "failed to open history db: %s\n", opened.error().text().c_str());
    std::fflush(stderr);
    // Other threads (bound calls) may be running; leave without running destructors.
    std::_Exit(1);
  }
  providers_.emplace(providers::NewManager());
  startModelSync();
}

Status App::startupStores(Context ctx) {
  {
    std::lock_guard lock(startedMutex_);
    ctx_ = std::move(ctx);
  }
  // Settings that cannot be loaded give the defaults; the file is left as it is.
  auto loaded = settings::LoadConfig();
  cfg_.store(std::make_shared<const settings::Config>(loaded ? std::move(*loaded)
                                                             : settings::DefaultConfig()));
  loadCustomProviders();

  Status status;
  // Indexing a large existing history for search takes a while: the page hears how far it is.
  history::IndexProgressScope indexing([this](std::int64_t done, std::int64_t total) {
    if (total > history::kIndexBatchRows) ctx_.emit("history-indexing", {done, total});
  });
  if (auto home = settings::homeDir(); !home) {
    status = fail(home.error());
  } else if (auto store = history::OpenDB(*home / ".calyra" / "history.db"); !store) {
    status = fail(store.error());
  } else {
    store_ = std::move(*store);
    // Answers that a crash cut short become messages of their own. Drafts that cannot be
    // turned now stay for the next start.
    (void)store_->RecoverDrafts();
  }

  // Waiting calls go on from here; after a failure they find no store and say so.
  {
    std::lock_guard lock(startedMutex_);
    started_ = true;
  }
  startedCv_.notify_all();
  return status;
}

void App::shutdown() {
  bool open = false;
  {
    std::lock_guard lock(startedMutex_);
    open = started_ && store_;
  }
  // Answers still streaming keep what has come, as stopped answers, before the store closes.
  if (open) stopRunningTurns();
  std::lock_guard lock(startedMutex_);
  if (started_ && store_) (void)store_->Close();
}

Context App::context() {
  std::lock_guard lock(startedMutex_);
  return ctx_;
}

void App::waitStarted() {
  std::unique_lock lock(startedMutex_);
  startedCv_.wait(lock, [this] { return started_; });
}

// ---- settings and keys ----------------------------------------------------------------------

settings::Config App::GetSettings() {
  waitStarted();
  return *cfg_.load();
}

Status App::SaveSettings(settings::Config cfg) {
  waitStarted();
  // The new record is in effect at once, even when writing it fails.
  auto current = std::make_shared<const settings::Config>(std::move(cfg));
  cfg_.store(current);
  return settings::SaveConfig(*current);
}

Status App::SetAPIKey(std::string provider, std::string key) {
  return settings::SetAPIKey(provider, key);
}

bool App::HasAPIKey(std::string provider) {
  return settings::GetAPIKey(provider).has_value();
}

// ---- history --------------------------------------------------------------------------------

Status App::CreateProject(history::Project p) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->CreateProject(p);
}

Status App::UpdateProject(history::Project p) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->UpdateProject(p);
}

Status App::DeleteProject(std::string id) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  // An answer of the project that is streaming ends first, keeping nothing.
  dropProjectTurns(id);
  return store_->DeleteProject(id);
}

Result<codec::EncodedJson> App::ListProjectsEncoded() {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->ListProjectsJson();
}

Result<history::Project> App::GetProject(std::string id) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->GetProject(id);
}

Status App::AddMessage(history::Message m) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->AddMessage(m);
}

Result<codec::EncodedJson> App::GetMessagesEncoded(std::string projectId) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->GetMessagesJson(projectId);
}

Result<std::vector<history::ProviderModel>> App::GetCachedModels(std::string provider) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->ListCachedModels(provider);
}

// ---- path analysis and small operations -----------------------------------------------------

std::string App::AnalyzePath(std::string path) {
  // A path on a file system that stops answering costs the turn its budget, no more.
  return scanner::AnalyzePathWithin(path);
}

std::string App::GetVersion() {
  return "0.1.1";
}

std::string App::Greet(std::string name) {
  return "Hello " + name + ", Calyra is alive!";
}

}  // namespace calyra
