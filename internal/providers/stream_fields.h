#pragma once

// Reads only the text fields a stream line needs from its JSON payload, without building a
// tree: a stream of 20,000 pieces otherwise spends most of its time allocating and freeing
// whole JSON documents of which one string is used.
//
// A Shape describes the part of a record that matters: strings, nested records and lists of
// records, keys matched without regard to ASCII case as the record decoder matches them.
// Whatever the shape does not name is skipped. Anything the record decoder would treat in a
// way of its own (a repeated key, a null or a value of another type where the shape expects
// something) makes the reader give up with Unusual, and the caller decodes the payload the
// ordinary way; so the fields read here are always those the record decoder would give.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calyra::providers {

struct Shape;

struct ShapeField {
  std::string_view key;
  const Shape* shape;
};

struct Shape {
  enum class Kind { String, Record, List };
  Kind kind;
  int slot = -1;                       // String: where its value goes
  std::span<const ShapeField> fields;  // Record: at most 32
  const Shape* item = nullptr;         // List: the records it holds

  static constexpr Shape text(int slot) { return {Kind::String, slot, {}, nullptr}; }
  static constexpr Shape record(std::span<const ShapeField> fields) {
    return {Kind::Record, -1, fields, nullptr};
  }
  static constexpr Shape list(const Shape* item) { return {Kind::List, -1, {}, item}; }
};

struct PickedField {
  int slot;
  std::string value;
};

enum class Picked {
  Done,     // `out` holds every string the shape names, in the order of the payload
  Invalid,  // not JSON
  Unusual,  // JSON the reader leaves to the record decoder
};

// One thread per call; no state is kept between calls.
Picked pickFields(std::string_view payload, const Shape& root, std::vector<PickedField>& out);

}  // namespace calyra::providers
