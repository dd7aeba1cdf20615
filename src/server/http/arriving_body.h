// A request's body as it arrives: the bytes of each read appended to one string.
//
// Beast's string_body grows its string with resize() before copying a read into it, which
// writes zeros over every byte first: for a body of tens of megabytes, a second pass over fresh
// pages on the loop, as long as the body. Here each read's bytes are copied once. A declared
// length is reserved at once (an allocation; its pages are touched only as the bytes come), so
// the string is not moved while it fills; a chunked body grows as a string grows.
#pragma once

#include <cstdint>
#include <string>

#include "server/http/asio.h"

namespace kalvex::server {

struct ArrivingBody {
  using value_type = std::string;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    // The parser has held the declared length to its body limit already.
    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      ec = {};
      if (length) body_.reserve(static_cast<size_t>(*length));
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t taken = 0;
      for (const auto buffer : beast::buffers_range_ref(buffers)) {
        body_.append(static_cast<const char*>(buffer.data()), buffer.size());
        taken += buffer.size();
      }
      return taken;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

}  // namespace kalvex::server
