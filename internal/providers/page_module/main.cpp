// Writes the built-in provider table as the page's TypeScript module, so that the page never
// keeps a copy of its own. `calyra-page-module FILE` writes FILE; `--check FILE` fails, naming
// the fix, when FILE is not what it would write (the build runs that on every change).

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "internal/codec/json.h"
#include "internal/providers/identity.h"

namespace {

std::string quoted(std::string_view text) {
  return calyra::codec::Json(std::string(text)).dump();
}

std::string pageModule() {
  using namespace calyra::providers;
  std::ostringstream out;
  out << "// Generated from internal/providers/identity.cpp by calyra-page-module: do not edit.\n"
         "// Rebuild the target update_page_module after changing the table.\n\n"
         "export const BUILT_IN_PROVIDERS = [\n";
  for (const BuiltInProvider& p : builtInProviders()) {
    const auto models = defaultModels(p.kind);
    out << "  {\n"
        << "    id: " << quoted(p.id) << ",\n"
        << "    label: " << quoted(p.label) << ",\n"
        << "    endpoint: " << quoted(p.endpoint) << ",\n"
        << "    defaultModel: " << quoted(models.empty() ? "" : models.front().ID) << ",\n"
        << "  },\n";
  }
  out << "] as const;\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: calyra-page-module [--check] FILE\n";
    return 2;
  }
  const std::string path = argv[argc - 1];
  const std::string module = pageModule();
  if (check) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream committed;
    committed << in.rdbuf();
    if (committed.str() == module) return 0;
    std::cerr << path << " is out of date: build the target update_page_module\n";
    return 1;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << module;
  return out.good() ? 0 : 1;
}
