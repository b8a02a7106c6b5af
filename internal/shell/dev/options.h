#pragma once

#include <string>
#include <vector>

#include "app.h"
#include "internal/errors/error.h"

namespace calyra::shell::dev {

// The command line: calyra-dev [--port N] [--endpoint PROVIDER=URL]...
struct Options {
  int port = 0;  // 0: any free port
  EndpointTable endpoints = fixedEndpoints();
};

// Reads the arguments after the program name; an unknown or malformed one is an error that
// names it.
Result<Options> parseOptions(const std::vector<std::string>& args);

inline constexpr const char* kUsage = "usage: calyra-dev [--port N] [--endpoint PROVIDER=URL]...";

}  // namespace calyra::shell::dev
