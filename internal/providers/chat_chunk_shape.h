#pragma once

#include "internal/providers/stream_fields.h"

namespace calyra::providers::chat_chunk {

// The fields of a chat-completions stream chunk that the decoder reads, each choice's: the
// "content" of its "delta", the reasoning beside it (named "reasoning_content", or "reasoning"
// by some gateways) and its "finish_reason".
enum Slot { kContentSlot, kReasoningContentSlot, kReasoningSlot, kFinishReasonSlot };
inline constexpr Shape kContent = Shape::text(kContentSlot);
inline constexpr Shape kReasoningContent = Shape::text(kReasoningContentSlot);
inline constexpr Shape kReasoning = Shape::text(kReasoningSlot);
inline constexpr Shape kFinishReason = Shape::text(kFinishReasonSlot);
inline constexpr ShapeField kDeltaFields[] = {
    {"content", &kContent}, {"reasoning_content", &kReasoningContent}, {"reasoning", &kReasoning}};
inline constexpr Shape kDelta = Shape::record(kDeltaFields);
inline constexpr ShapeField kChoiceFields[] = {{"delta", &kDelta},
                                               {"finish_reason", &kFinishReason}};
inline constexpr Shape kChoice = Shape::record(kChoiceFields);
inline constexpr Shape kChoices = Shape::list(&kChoice);
inline constexpr ShapeField kChunkFields[] = {{"choices", &kChoices}};
inline constexpr Shape kChunk = Shape::record(kChunkFields);

}  // namespace calyra::providers::chat_chunk
