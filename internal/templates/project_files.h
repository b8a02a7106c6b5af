#pragma once

#include <string>

#include "internal/codec/json.h"

namespace calyra::templates {

// The four generated project documents. Over the bridge the JSON keys are the field names as
// written here, not snake case.
struct ProjectFiles {
  std::string ProjectMD;  // written to "<project name>.md"
  std::string AgentsMD;   // "agents.md"
  std::string PlanMD;     // "plan.md"
  std::string ReadmeMD;   // "README.md"
};

constexpr auto jsonFields(const ProjectFiles*) {
  return std::make_tuple(codec::field("ProjectMD", &ProjectFiles::ProjectMD),
                         codec::field("AgentsMD", &ProjectFiles::AgentsMD),
                         codec::field("PlanMD", &ProjectFiles::PlanMD),
                         codec::field("ReadmeMD", &ProjectFiles::ReadmeMD));
}

}  // namespace calyra::templates
