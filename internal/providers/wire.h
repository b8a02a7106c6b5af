#pragma once

// The JSON records that the clients read from the services. Keys match without regard to
// letter case, keys not listed are ignored, missing keys stay empty (the codec's rules).

#include <string>
#include <tuple>
#include <vector>

#include "internal/codec/json.h"

namespace calyra::providers::wire {

// ---- Claude Messages API ------------------------------------------------------------------
struct ClaudeContent {
  std::string Text;
};
constexpr auto jsonFields(const ClaudeContent*) {
  return std::make_tuple(codec::field("text", &ClaudeContent::Text));
}

struct ClaudeResponse {
  std::vector<ClaudeContent> Content;
};
constexpr auto jsonFields(const ClaudeResponse*) {
  return std::make_tuple(codec::field("content", &ClaudeResponse::Content));
}

struct ClaudeDelta {
  std::string Type;
  std::string Text;
  std::string Thinking;    // of a thinking_delta
  std::string StopReason;  // of a message_delta
};
constexpr auto jsonFields(const ClaudeDelta*) {
  return std::make_tuple(codec::field("type", &ClaudeDelta::Type),
                         codec::field("text", &ClaudeDelta::Text),
                         codec::field("thinking", &ClaudeDelta::Thinking),
                         codec::field("stop_reason", &ClaudeDelta::StopReason));
}

struct ClaudeStreamError {
  std::string Type;
  std::string Message;
};
constexpr auto jsonFields(const ClaudeStreamError*) {
  return std::make_tuple(codec::field("type", &ClaudeStreamError::Type),
                         codec::field("message", &ClaudeStreamError::Message));
}

struct ClaudeStreamEvent {
  std::string Type;
  ClaudeDelta Delta;
  ClaudeStreamError Error;  // set on events of type "error"
};
constexpr auto jsonFields(const ClaudeStreamEvent*) {
  return std::make_tuple(codec::field("type", &ClaudeStreamEvent::Type),
                         codec::field("delta", &ClaudeStreamEvent::Delta),
                         codec::field("error", &ClaudeStreamEvent::Error));
}

struct ClaudeModel {
  std::string ID;
  std::string DisplayName;
};
constexpr auto jsonFields(const ClaudeModel*) {
  return std::make_tuple(codec::field("id", &ClaudeModel::ID),
                         codec::field("display_name", &ClaudeModel::DisplayName));
}

struct ClaudeModelsResponse {
  std::vector<ClaudeModel> Data;
};
constexpr auto jsonFields(const ClaudeModelsResponse*) {
  return std::make_tuple(codec::field("data", &ClaudeModelsResponse::Data));
}

// ---- chat-completions APIs (DeepSeek, OpenCode) -------------------------------------------
struct ChatContent {
  std::string Content;
};
constexpr auto jsonFields(const ChatContent*) {
  return std::make_tuple(codec::field("content", &ChatContent::Content));
}

struct ChatChoice {
  ChatContent Message;
};
constexpr auto jsonFields(const ChatChoice*) {
  return std::make_tuple(codec::field("message", &ChatChoice::Message));
}

struct ChatResponse {
  std::vector<ChatChoice> Choices;
};
constexpr auto jsonFields(const ChatResponse*) {
  return std::make_tuple(codec::field("choices", &ChatResponse::Choices));
}

struct StreamDelta {
  std::string Content;
  std::string ReasoningContent;
  std::string Reasoning;  // the name some gateways give the reasoning
};
constexpr auto jsonFields(const StreamDelta*) {
  return std::make_tuple(codec::field("content", &StreamDelta::Content),
                         codec::field("reasoning_content", &StreamDelta::ReasoningContent),
                         codec::field("reasoning", &StreamDelta::Reasoning));
}

struct StreamChoice {
  StreamDelta Delta;
  std::string FinishReason;
};
constexpr auto jsonFields(const StreamChoice*) {
  return std::make_tuple(codec::field("delta", &StreamChoice::Delta),
                         codec::field("finish_reason", &StreamChoice::FinishReason));
}

struct StreamChunk {
  std::vector<StreamChoice> Choices;
};
constexpr auto jsonFields(const StreamChunk*) {
  return std::make_tuple(codec::field("choices", &StreamChunk::Choices));
}

// A chunk read for its text alone: for one whose other fields have forms of their own (a
// gateway's "reasoning" given as an object), so that its text is not lost with them.
struct StreamTextChoice {
  ChatContent Delta;
};
constexpr auto jsonFields(const StreamTextChoice*) {
  return std::make_tuple(codec::field("delta", &StreamTextChoice::Delta));
}

struct StreamTextChunk {
  std::vector<StreamTextChoice> Choices;
};
constexpr auto jsonFields(const StreamTextChunk*) {
  return std::make_tuple(codec::field("choices", &StreamTextChunk::Choices));
}

struct ListedModel {
  std::string ID;
};
constexpr auto jsonFields(const ListedModel*) {
  return std::make_tuple(codec::field("id", &ListedModel::ID));
}

struct ModelsResponse {
  std::vector<ListedModel> Data;
};
constexpr auto jsonFields(const ModelsResponse*) {
  return std::make_tuple(codec::field("data", &ModelsResponse::Data));
}

}  // namespace calyra::providers::wire
