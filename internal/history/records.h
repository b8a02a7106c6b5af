/*
 * Holds the history's records as plain text fields, each with a jsonFields overload that pairs
 * JSON keys with members. The pointer parameter only selects the overload and is never read, which
 * is why columnKeys can pass null. writeRows matches key i to column i, so a query whose rows are
 * written with these keys must select its columns in tuple order.
 */
#pragma once

#include <string>

#include "internal/codec/json.h"

namespace calyra::history {

struct Project {
  std::string ID;
  std::string Name;
  // The table allows NULL here, and writeRows fails on a NULL column, so a query feeding it has to
  // turn NULL into text.
  std::string Tagline;
  std::string Path;
  std::string Provider;
  std::string Model;
  std::string CreatedAt;
  std::string UpdatedAt;

  // Compares the timestamps too, so a project read before and after a change of updated_at is
  // unequal.
  friend bool operator==(const Project&, const Project&) = default;
};

constexpr auto jsonFields(const Project*) {
  return std::make_tuple(
      codec::field("id", &Project::ID), codec::field("name", &Project::Name),
      codec::field("tagline", &Project::Tagline), codec::field("path", &Project::Path),
      codec::field("provider", &Project::Provider), codec::field("model", &Project::Model),
      codec::field("created_at", &Project::CreatedAt),
      codec::field("updated_at", &Project::UpdatedAt));
}

// One stored conversation message.
struct Message {
  std::string ID;
  std::string ProjectID;
  std::string Phase;
  std::string Role;
  std::string Content;
  std::string CreatedAt;

  friend bool operator==(const Message&, const Message&) = default;
};

constexpr auto jsonFields(const Message*) {
  return std::make_tuple(
      codec::field("id", &Message::ID), codec::field("project_id", &Message::ProjectID),
      codec::field("phase", &Message::Phase), codec::field("role", &Message::Role),
      codec::field("content", &Message::Content), codec::field("created_at", &Message::CreatedAt));
}

// One cached model of one provider.
struct ProviderModel {
  std::string Provider;
  std::string ModelID;
  std::string DisplayName;

  friend bool operator==(const ProviderModel&, const ProviderModel&) = default;
};

// The table's cached_at column has no member here, so it gets no key.
constexpr auto jsonFields(const ProviderModel*) {
  return std::make_tuple(codec::field("provider", &ProviderModel::Provider),
                         codec::field("model_id", &ProviderModel::ModelID),
                         codec::field("display_name", &ProviderModel::DisplayName));
}

}  // namespace calyra::history
