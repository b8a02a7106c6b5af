/*
 * Words the rejection of a call with the wrong argument count; only 1 takes the singular, so zero
 * gives "expected 0 arguments".
 */
#include "internal/bridge/operation.h"

namespace calyra::bridge {

std::string arityText(std::string_view operation, std::size_t expected, std::size_t got) {
  std::string text(operation);
  text.append(": expected ").append(std::to_string(expected));
  text.append(expected == 1 ? " argument" : " arguments");
  text.append(", got ").append(std::to_string(got));
  return text;
}

}  // namespace calyra::bridge
