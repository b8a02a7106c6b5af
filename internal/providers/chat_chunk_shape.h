#pragma once

#include "internal/providers/stream_fields.h"

namespace calyra::providers::chat_chunk {

// The fields of a chat-completions stream chunk that the decoder reads: the "content" of each
// choice's "delta", every one into slot 0.
inline constexpr Shape kContent = Shape::text(0);
inline constexpr ShapeField kDeltaFields[] = {{"content", &kContent}};
inline constexpr Shape kDelta = Shape::record(kDeltaFields);
inline constexpr ShapeField kChoiceFields[] = {{"delta", &kDelta}};
inline constexpr Shape kChoice = Shape::record(kChoiceFields);
inline constexpr Shape kChoices = Shape::list(&kChoice);
inline constexpr ShapeField kChunkFields[] = {{"choices", &kChoices}};
inline constexpr Shape kChunk = Shape::record(kChunkFields);

}  // namespace calyra::providers::chat_chunk
