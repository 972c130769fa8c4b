// Declared-field records. A record type lists its data fields, in declaration
// order, in a static `fields` tuple:
//
//   struct Positions {
//     std::optional<int> gk, sw;
//     static constexpr auto fields =
//         std::make_tuple(qv::field("gk", &Positions::gk), qv::field("sw", &Positions::sw));
//   };
//
// That order is the order of every JSON text written from the record, and the
// worker's value coders key their caches by the record's exact type.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

namespace qv {

template <class C, class M>
struct Field {
  std::string_view name;
  M C::*member;
  using Class = C;
  using Type = M;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member) {
  return {name, member};
}

template <class R>
concept Record = requires {
  std::tuple_size<std::remove_cvref_t<decltype(R::fields)>>::value;
};

template <Record R>
constexpr size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;
}

// Calls f(name, value) for each declared field, in order.
template <Record R, class F>
void for_each_field(const R& record, F&& f) {
  std::apply([&](const auto&... fs) { (f(fs.name, record.*(fs.member)), ...); }, R::fields);
}

template <Record R, class F>
void for_each_field(R& record, F&& f) {
  std::apply([&](const auto&... fs) { (f(fs.name, record.*(fs.member)), ...); }, R::fields);
}

}  // namespace qv
