#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "internal/codec/json.h"

namespace calyra::history {

// The versions of one shown message: every message that follows the same one as it does,
// oldest first, the shown one among them. Only messages with two versions or more have one.
struct VersionSet {
  std::string MessageID;
  std::vector<std::string> Versions;

  friend bool operator==(const VersionSet&, const VersionSet&) = default;
};

constexpr auto jsonFields(const VersionSet*) {
  return std::make_tuple(codec::field("message_id", &VersionSet::MessageID),
                         codec::field("versions", &VersionSet::Versions));
}

// What a project sends with every turn besides its conversation.
struct ProjectSettings {
  std::string ProjectID;
  std::string Instructions;
  std::vector<std::string> PinnedPaths;

  friend bool operator==(const ProjectSettings&, const ProjectSettings&) = default;
};

constexpr auto jsonFields(const ProjectSettings*) {
  return std::make_tuple(codec::field("project_id", &ProjectSettings::ProjectID),
                         codec::field("instructions", &ProjectSettings::Instructions),
                         codec::field("pinned_paths", &ProjectSettings::PinnedPaths));
}

// Instructions go with every request: longer ones are refused.
inline constexpr std::size_t kMaxInstructionsBytes = 64 * 1024;

// The name a project without one takes from its first user message: the first line with text,
// trimmed, at most `kAutoNameChars` characters, cut after the last whole word that fits (in the
// middle of a word only when that word alone is too long). Empty when the text has no line
// with anything but white space.
inline constexpr std::size_t kAutoNameChars = 48;
std::string nameFromMessage(const std::string& text);

}  // namespace calyra::history
