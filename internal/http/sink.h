#pragma once

#include <functional>
#include <string_view>

#include "internal/errors/error.h"

namespace calyra::http {

// What a reader of a body wants after a piece: more of it, or to stop reading (successfully).
enum class Next { More, Stop };

// Receives a body's bytes as they arrive, in order; an error stops the reading and is handed
// back unchanged.
using BodySink = std::function<Result<Next>(std::string_view bytes)>;

// Receives a body's lines (without their line end), in order.
using LineSink = std::function<Result<Next>(std::string_view line)>;

}  // namespace calyra::http
