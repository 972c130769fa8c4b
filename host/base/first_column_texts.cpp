/*
 * Collects column 0 inside capture, so a throw midway gives an error and the partial list is
 * dropped.
 */
#include "host/base/first_column_texts.hpp"

#include "host/base/required_columns.hpp"

namespace qv::host {

Result<std::vector<std::string>> first_column_texts(qv::sqlite::Statement& rows) {
  return capture([&] {
    std::vector<std::string> texts;
    while (rows.step()) texts.emplace_back(query::required_text(rows, 0));
    return texts;
  });
}

}  // namespace qv::host
