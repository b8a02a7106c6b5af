#pragma once

// Streamed answers byte for byte as the services document them, for the line reader's tests
// and for the fake provider (script "recorded"). Each is a whole response body.

#include <string_view>

namespace calyra::fake {

// A reasoner on the chat-completions form: a keep-alive comment, the role with empty
// reasoning, reasoning pieces whose content is null, answer pieces whose reasoning is null,
// the finish reason on the last of them, then the usage on a chunk with empty choices.
inline constexpr std::string_view kReasonerStream =
    ": keep-alive\n"
    "\n"
    R"(data: {"id":"5f8d6d9e-3c1a-4b7e-9a53-2f1e0c7b8a61","object":"chat.completion.chunk","created":1765900000,"model":"deepseek-reasoner","system_fingerprint":"fp_5417b77867_prod0820_fp8_kvcache","choices":[{"index":0,"delta":{"role":"assistant","content":null,"reasoning_content":""},"logprobs":null,"finish_reason":null}]})"
    "\n\n"
    R"(data: {"id":"5f8d6d9e-3c1a-4b7e-9a53-2f1e0c7b8a61","object":"chat.completion.chunk","created":1765900000,"model":"deepseek-reasoner","system_fingerprint":"fp_5417b77867_prod0820_fp8_kvcache","choices":[{"index":0,"delta":{"content":null,"reasoning_content":"The user"},"logprobs":null,"finish_reason":null}]})"
    "\n\n"
    R"(data: {"id":"5f8d6d9e-3c1a-4b7e-9a53-2f1e0c7b8a61","object":"chat.completion.chunk","created":1765900000,"model":"deepseek-reasoner","system_fingerprint":"fp_5417b77867_prod0820_fp8_kvcache","choices":[{"index":0,"delta":{"content":null,"reasoning_content":" greets me."},"logprobs":null,"finish_reason":null}]})"
    "\n\n"
    R"(data: {"id":"5f8d6d9e-3c1a-4b7e-9a53-2f1e0c7b8a61","object":"chat.completion.chunk","created":1765900000,"model":"deepseek-reasoner","system_fingerprint":"fp_5417b77867_prod0820_fp8_kvcache","choices":[{"index":0,"delta":{"content":null,"reasoning_content":" I should answer \u201cbriefly\u201d."},"logprobs":null,"finish_reason":null}]})"
    "\n\n"
    R"(data: {"id":"5f8d6d9e-3c1a-4b7e-9a53-2f1e0c7b8a61","object":"chat.completion.chunk","created":1765900000,"model":"deepseek-reasoner","system_fingerprint":"fp_5417b77867_prod0820_fp8_kvcache","choices":[{"index":0,"delta":{"content":"Hello","reasoning_content":null},"logprobs":null,"finish_reason":null}]})"
    "\n\n"
    R"(data: {"id":"5f8d6d9e-3c1a-4b7e-9a53-2f1e0c7b8a61","object":"chat.completion.chunk","created":1765900000,"model":"deepseek-reasoner","system_fingerprint":"fp_5417b77867_prod0820_fp8_kvcache","choices":[{"index":0,"delta":{"content":"! How can I help?","reasoning_content":null},"logprobs":null,"finish_reason":null}]})"
    "\n\n"
    R"(data: {"id":"5f8d6d9e-3c1a-4b7e-9a53-2f1e0c7b8a61","object":"chat.completion.chunk","created":1765900000,"model":"deepseek-reasoner","system_fingerprint":"fp_5417b77867_prod0820_fp8_kvcache","choices":[{"index":0,"delta":{"content":"","reasoning_content":null},"logprobs":null,"finish_reason":"stop"}]})"
    "\n\n"
    R"(data: {"id":"5f8d6d9e-3c1a-4b7e-9a53-2f1e0c7b8a61","object":"chat.completion.chunk","created":1765900000,"model":"deepseek-reasoner","system_fingerprint":"fp_5417b77867_prod0820_fp8_kvcache","choices":[],"usage":{"prompt_tokens":12,"completion_tokens":48,"total_tokens":60,"prompt_tokens_details":{"cached_tokens":0},"completion_tokens_details":{"reasoning_tokens":40},"prompt_cache_hit_tokens":0,"prompt_cache_miss_tokens":12}})"
    "\n\n"
    "data: [DONE]\n"
    "\n";

// A Claude answer with extended thinking that is cut at the token limit: usage in
// message_start and message_delta, a thinking block (with its signature), a ping, a text
// block, and stop_reason "max_tokens".
inline constexpr std::string_view kClaudeMaxTokensStream =
    "event: message_start\n"
    R"(data: {"type":"message_start","message":{"id":"msg_01XFDUDYJgAACzvnptvVoYEL","type":"message","role":"assistant","content":[],"model":"claude-sonnet-4-5","stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":410,"cache_creation_input_tokens":0,"cache_read_input_tokens":2048,"output_tokens":1}}})"
    "\n\n"
    "event: content_block_start\n"
    R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":"","signature":""}})"
    "\n\n"
    "event: content_block_delta\n"
    R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Let me list"}})"
    "\n\n"
    "event: content_block_delta\n"
    R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":" the steps.\n1. Scaffold"}})"
    "\n\n"
    "event: content_block_delta\n"
    R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"EqQBCgIYAhIM1gbcDa9GJwZA2b3hGgxBdjrkzLoky3dl1pkiMOYds"}})"
    "\n\n"
    "event: content_block_stop\n"
    R"(data: {"type":"content_block_stop","index":0})"
    "\n\n"
    "event: content_block_start\n"
    R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})"
    "\n\n"
    "event: ping\n"
    R"(data: {"type": "ping"})"
    "\n\n"
    "event: content_block_delta\n"
    R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Step one: create"}})"
    "\n\n"
    "event: content_block_delta\n"
    R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":" the project dir"}})"
    "\n\n"
    "event: content_block_stop\n"
    R"(data: {"type":"content_block_stop","index":1})"
    "\n\n"
    "event: message_delta\n"
    R"(data: {"type":"message_delta","delta":{"stop_reason":"max_tokens","stop_sequence":null},"usage":{"output_tokens":64}})"
    "\n\n"
    "event: message_stop\n"
    R"(data: {"type":"message_stop"})"
    "\n\n";

}  // namespace calyra::fake
