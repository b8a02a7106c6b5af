/*
 * Picks the strings a shape names out of a payload, running a SAX parse only when the plain
 * scanner declines. The parser's callbacks follow payload and shape side by side: key notes the
 * shape its value must have, take hands it to that value, and frames_ holds the shaped containers
 * still open. The strings land in PickedFields, whose inline fields are reused between payloads.
 */
#include "internal/providers/stream_fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/codec/json.h"

namespace calyra::providers {
namespace {

class Picker final : public nlohmann::json_sax<codec::Json> {
 public:
  Picker(const Shape& root, PickedFields& out) : root_(&root), out_(out) {}

  bool unusual = false;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }

  bool string(string_t& value) override {
    if (skipDepth_ > 0) return true;
    const Shape* shape = take();
    if (!shape) return true;
    if (shape->kind != Shape::Kind::String) return giveUp();
    out_.addOwned(shape->slot) = std::move(value);
    return true;
  }

  bool start_object(std::size_t) override { return open(Shape::Kind::Record); }
  bool start_array(std::size_t) override { return open(Shape::Kind::List); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (skipDepth_ > 0) return true;
    Frame& top = frames_.back();
    expected_ = nullptr;
    for (std::size_t i = 0; i < top.shape->fields.size(); ++i) {
      if (!codec::keysMatch(key, top.shape->fields[i].key)) continue;
      // A repeated key: the record decoder's "last one wins" is left to it.
      if (top.seen & (1u << i)) return giveUp();
      top.seen |= 1u << i;
      expected_ = top.shape->fields[i].shape;
      break;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    const Shape* shape;
    std::uint32_t seen = 0;
  };

  // The shape the next value must have, or null for a value nobody reads.
  const Shape* take() {
    // The root and a record field's shape are handed out once, so neither can apply to a later
    // value; a list gives its item shape to every element.
    if (frames_.empty()) return std::exchange(root_, nullptr);
    const Frame& top = frames_.back();
    if (top.shape->kind == Shape::Kind::List) return top.shape->item;
    return std::exchange(expected_, nullptr);
  }

  // A null where the shape expects something gives up here too, although the scanner passes over
  // it.
  bool scalar() {
    if (skipDepth_ > 0) return true;
    return take() ? giveUp() : true;
  }

  bool open(Shape::Kind kind) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    const Shape* shape = take();
    if (!shape) {
      // Nested containers add to this count: for an unnamed [{}] it runs 1, 2, 1, 0, and frames_
      // stays untouched meanwhile.
      ++skipDepth_;
      return true;
    }
    if (shape->kind != kind) return giveUp();
    frames_.push_back({shape});
    return true;
  }

  bool close() {
    if (skipDepth_ > 0)
      --skipDepth_;
    else
      frames_.pop_back();
    return true;
  }

  bool giveUp() {
    unusual = true;
    return false;
  }

  const Shape* root_;
  PickedFields& out_;
  std::vector<Frame> frames_;
  const Shape* expected_ = nullptr;
  std::size_t skipDepth_ = 0;
};

}  // namespace

void PickedFields::clear() {
  for (std::size_t i = 0; i < size_ && i < inline_.size(); ++i) {
    // addView does not reset this flag, so a field left owned would show its old string instead of
    // the new view.
    inline_[i].isOwned = false;
    inline_[i].owned.clear();  // keeps its storage for the next payload
  }
  more_.clear();
  size_ = 0;
}

// The fifth field is the first in more_, which may move its fields as it grows, so a reference
// from addOwned to one of them holds only until the next add.
PickedFields::Field& PickedFields::next() {
  if (size_ < inline_.size()) return inline_[size_++];
  ++size_;
  return more_.emplace_back();
}

void PickedFields::addView(int slot, std::string_view text) {
  Field& f = next();
  f.slot = slot;
  f.view = text;
}

std::string& PickedFields::addOwned(int slot) {
  Field& f = next();
  f.slot = slot;
  f.isOwned = true;
  return f.owned;
}

Picked pickFields(std::string_view payload, const Shape& root, PickedFields& out) {
  if (scanFields(payload, root, out) == Picked::Done) return Picked::Done;
  out.clear();
  Picker picker(root, out);
  // Lone surrogates read as U+FFFD, as everywhere else; the picker keeps no views into the text.
  const std::optional<std::string> repaired = codec::withoutLoneSurrogates(payload);
  const std::string_view text = repaired ? std::string_view(*repaired) : payload;
  if (codec::Json::sax_parse(text.data(), text.data() + text.size(), &picker)) return Picked::Done;
  // A picker that gives up and malformed JSON both end the parse with false; the flag tells them
  // apart. Either way `out` may hold strings read before the stop.
  return picker.unusual ? Picked::Unusual : Picked::Invalid;
}

}  // namespace calyra::providers
