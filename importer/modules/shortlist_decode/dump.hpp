// The text of the scout_man dump: one summary line for the section and one
// line per list with its header and tail values and a few raw bytes around
// it, for people studying the section's layout. Values are separated by one
// blank; byte strings, tags, dates and flags print in fixed forms
// (b'..', ('abcd', 1), (5, 0, 2026), True/False, None).
#pragma once

#include <string>
#include <string_view>

#include "importer/modules/shortlist_decode/walk.hpp"

namespace qv::importer::shortlist_decode {

// b'...' (or b"..." when the bytes hold ' and no "), with \\, the quote,
// \t \n \r and \xNN escapes; bytes 0x20..0x7E stand as themselves.
std::string byte_string_form(std::string_view bytes);

// The dump of a walk over `section`, every line ended by a newline.
std::string dump_text(const ShortlistScan& scan, Bytes section);

}  // namespace qv::importer::shortlist_decode
