/*
 * Turns the argument list into Options by reading it as flag and value pairs, starting from the
 * defaults and stopping at the first argument it cannot accept. A flag given twice keeps its last
 * value.
 */
#include "internal/shell/dev/options.h"

#include <charconv>

namespace calyra::shell::dev {

Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag != "--port" && flag != "--endpoint") return fail("unknown argument " + flag);
    if (i + 1 == args.size()) return fail(flag + " needs a value");
    const std::string& value = args[++i];
    if (flag == "--port") {
      int port = -1;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      // from_chars stops at the first character it cannot use, so "80x" yields 80 with no error
      // and only the end check rejects it.
      if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535)
        return fail("invalid port " + value);
      options.port = port;
      continue;
    }
    // Only the four providers have endpoints; the URL is used as given, without a trailing
    // slash.
    const auto eq = value.find('=');
    const std::string provider = value.substr(0, eq);
    // Without an '=' the whole value became `provider`, hence the separate npos test.
    if (eq == std::string::npos || !options.endpoints.contains(provider))
      return fail("invalid endpoint " + value +
                  " (expected PROVIDER=URL for one of the providers)");
    std::string url = value.substr(eq + 1);
    while (url.ends_with('/')) url.pop_back();
    if (url.empty()) return fail("invalid endpoint " + value);
    options.endpoints[provider] = url;
  }
  return options;
}

}  // namespace calyra::shell::dev
