/*
 * Gathers small pieces of text in memory and passes them to the file in call order, once the next
 * piece would not fit or flush() is called.
 */
#include "host/query/csv_writer.hpp"

#include "host/userdata/whole_file.hpp"

namespace qv::host::query {

BufferedFileWriter::BufferedFileWriter(int fd) : fd_(fd) {
  buffer_.reserve(BUFFER_SIZE);
}

Result<void> BufferedFileWriter::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > BUFFER_SIZE) {
    // Flushed first so that earlier bytes stay ahead of these in the file.
    if (Result<void> flushed = flush(); !flushed) return flushed;
    if (bytes.size() >= BUFFER_SIZE) return write_all(bytes);
  }
  buffer_.append(bytes);
  return {};
}

Result<void> BufferedFileWriter::flush() {
  Result<void> written = write_all(buffer_);
  // Emptied even after a failed write, so a later flush does not send these bytes again.
  buffer_.clear();
  return written;
}

Result<void> BufferedFileWriter::write_all(std::string_view bytes) {
  return whole_file::write_all(fd_, bytes);
}

}  // namespace qv::host::query
