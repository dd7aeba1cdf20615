// The loopback client of a single tag: read it.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/tag.h"

namespace kalvex::core {

class TagApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> tagsSpecificTagSnapshot(std::string tag);
  Tag tagsSpecificTagSnapshot_decode(const std::string& body);
};

class TagApi : public ResourceApi<TagApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<Tag> tagsSpecificTagSnapshot(std::string tag);
};

}  // namespace kalvex::core
