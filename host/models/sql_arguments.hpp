// The arguments of a model's SQL function, read by their SQLite types: NULL
// is a missing value, and any other type than the one asked for refuses the
// call, so a damaged column fails its statement instead of counting as
// missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"

namespace qv::host::interest {

class SqlArguments {
 public:
  explicit SqlArguments(qv::sqlite::FunctionCall& call) : call_(call) {}

  std::optional<int64_t> integer(int arg) {
    const qv::sqlite::ValueType type = call_.type(arg);
    if (type == qv::sqlite::ValueType::Integer) return call_.int_at(arg);
    if (type != qv::sqlite::ValueType::Null) ok_ = false;
    return std::nullopt;
  }
  std::optional<std::string> text(int arg) {
    const qv::sqlite::ValueType type = call_.type(arg);
    if (type == qv::sqlite::ValueType::Text) return std::string(call_.text_at(arg));
    if (type != qv::sqlite::ValueType::Null) ok_ = false;
    return std::nullopt;
  }
  // The same as a view of the argument, valid while the call runs.
  std::optional<std::string_view> text_view(int arg) {
    const qv::sqlite::ValueType type = call_.type(arg);
    if (type == qv::sqlite::ValueType::Text) return call_.text_at(arg);
    if (type != qv::sqlite::ValueType::Null) ok_ = false;
    return std::nullopt;
  }
  void refuse() { ok_ = false; }
  bool ok() const { return ok_; }

 private:
  qv::sqlite::FunctionCall& call_;
  bool ok_ = true;
};

}  // namespace qv::host::interest
