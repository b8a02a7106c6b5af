#pragma once

namespace calyra::http {

// Initialises libcurl once for the process. The shell and the test programs call it at start,
// before any thread; every request also calls it, so a late first call is still safe.
void globalInit();

}  // namespace calyra::http
