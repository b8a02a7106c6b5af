#include "app.h"

// Placeholder bodies for the provider relay.
namespace calyra {

EndpointTable fixedEndpoints() {
  return {{"opencode-go", "https://opencode.ai/zen/go/v1"},
          {"opencode-zen", "https://opencode.ai/zen/v1"},
          {"claude", "https://api.anthropic.com/v1/messages"},
          {"deepseek", "https://api.deepseek.com/v1"}};
}

Result<std::shared_ptr<providers::LLMProvider>> App::GetProvider(std::string) {
  return fail("not implemented");
}
Result<providers::ChatResponse> App::SendMessage(std::string, std::string,
                                                 std::vector<providers::Message>) {
  return fail("not implemented");
}
Status App::SendMessageStream(std::string, std::string, std::vector<providers::Message>) {
  return fail("not implemented");
}
Status App::ValidateProviderKey(std::string, std::string) {
  return fail("not implemented");
}
Result<std::vector<providers::Model>> App::ListProviderModels(std::string) {
  return fail("not implemented");
}
void App::startModelSync() {}
void App::refreshProviderModels() {}
std::shared_ptr<providers::LLMProvider> App::makeClient(const std::string&,
                                                        const std::string&) const {
  return nullptr;
}

}  // namespace calyra
