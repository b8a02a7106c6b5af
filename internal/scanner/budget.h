#pragma once

#include <chrono>
#include <string>

namespace calyra::scanner {

// The time one path's analysis may take within a turn.
inline constexpr std::chrono::milliseconds kAnalysisBudget{3000};

// The text the model is shown for a path whose analysis ran out of time.
std::string timedOutAnalysis(const std::string& path);

// AnalyzePath, given at most `budget`: past it, timedOutAnalysis(path) and the analysis is left
// to finish on its own. It runs on a detached thread: a read that blocks in the kernel (a
// network or FUSE mount that stopped answering) cannot be interrupted from user space, so
// that thread is never joined; it ends with the read, or with the process. Any thread may
// call it.
std::string AnalyzePathWithin(const std::string& path,
                              std::chrono::milliseconds budget = kAnalysisBudget);

}  // namespace calyra::scanner
