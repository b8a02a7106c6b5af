#include "app.h"
#include "internal/codec/json.h"

namespace calyra {

namespace {

// The page's form of a list of hits: objects with snake-case keys in field order, each range
// a [start, end] pair; an empty list as null, as the store's other lists.
codec::EncodedJson hitsJson(const std::vector<history::SearchHit>& hits) {
  if (hits.empty()) return codec::EncodedJson{"null"};
  codec::Json out = codec::Json::array();
  for (const history::SearchHit& hit : hits) {
    codec::Json ranges = codec::Json::array();
    for (const auto& [start, end] : hit.Ranges) ranges.push_back({start, end});
    codec::Json item = codec::Json::object();
    item["project_id"] = hit.ProjectID;
    item["project_name"] = hit.ProjectName;
    item["message_id"] = hit.MessageID;
    item["role"] = hit.Role;
    item["created_at"] = hit.CreatedAt;
    item["snippet"] = hit.Snippet;
    item["ranges"] = std::move(ranges);
    out.push_back(std::move(item));
  }
  return codec::EncodedJson{codec::dump(out)};
}

}  // namespace

Result<codec::EncodedJson> App::SearchMessages(std::string query, std::int64_t limit) {
  return SearchProjectMessages({}, std::move(query), limit);
}

Result<codec::EncodedJson> App::SearchProjectMessages(std::string projectId, std::string query,
                                                      std::int64_t limit) {
  waitStarted();
  if (!store_) return fail(Error("history: store is not open"));
  auto hits = store_->SearchMessages(query, limit, projectId);
  if (!hits) return fail(hits.error());
  return hitsJson(*hits);
}

}  // namespace calyra
