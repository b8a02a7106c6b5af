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
//
// Two readers do the work. A plain scanner takes the payloads that streams are made of and
// hands strings without escapes over as views into the payload; it reads a null where the
// shape expects something as absent, which is what the record decoder makes of it. Whatever
// it is not sure of (numbers with exponents, a byte order mark, invalid JSON of any kind, deep
// nesting) goes to the library's SAX parser, which decides as the record decoder's parser
// would.

#include <array>
#include <cstddef>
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

// The strings a shape names, in the order of the payload, each with its slot. A text is either
// a view into the payload (valid while the payload is) or decoded and kept here. The first few
// fields need no allocation. One thread.
class PickedFields {
 public:
  PickedFields() = default;
  PickedFields(const PickedFields&) = delete;
  PickedFields& operator=(const PickedFields&) = delete;

  std::size_t size() const { return size_; }
  int slot(std::size_t i) const { return at(i).slot; }
  std::string_view text(std::size_t i) const {
    const Field& f = at(i);
    return f.isOwned ? std::string_view(f.owned) : f.view;
  }

  void clear();
  void addView(int slot, std::string_view text);
  // Returns the field's own string, for the caller to fill.
  std::string& addOwned(int slot);

 private:
  struct Field {
    int slot = -1;
    bool isOwned = false;
    std::string_view view;
    std::string owned;
  };
  Field& next();
  const Field& at(std::size_t i) const {
    return i < inline_.size() ? inline_[i] : more_[i - inline_.size()];
  }

  std::array<Field, 4> inline_;
  std::vector<Field> more_;
  std::size_t size_ = 0;
};

enum class Picked {
  Done,     // `out` holds every string the shape names, in the order of the payload
  Invalid,  // not JSON
  Unusual,  // JSON the reader leaves to the record decoder
};

// One thread per call; no state is kept between calls.
Picked pickFields(std::string_view payload, const Shape& root, PickedFields& out);

// The plain scanner alone: Done, or Unusual for anything it leaves to the SAX parser (which
// then also decides whether the payload is JSON at all). For tests that compare the two.
Picked scanFields(std::string_view payload, const Shape& root, PickedFields& out);

}  // namespace calyra::providers
