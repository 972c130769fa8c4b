// Where a CSV export's text goes. The export writes line by line; the export
// command supplies the writer on the file it created and flushes it at the
// end. A failed write is the File error with the system's text, and what was
// written before it stays written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/core/error.hpp"

namespace qv::host::query {

class CsvWriter {
 public:
  virtual ~CsvWriter() = default;
  virtual Result<void> write(std::string_view bytes) = 0;
};

// An 8 KiB buffer in front of an open file descriptor, which it does not own
// or close; flush() hands the rest to the file.
class BufferedFileWriter : public CsvWriter {
 public:
  static constexpr size_t BUFFER_SIZE = 8 * 1024;

  explicit BufferedFileWriter(int fd);
  BufferedFileWriter(const BufferedFileWriter&) = delete;
  BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

  Result<void> write(std::string_view bytes) override;
  Result<void> flush();

 private:
  Result<void> write_all(std::string_view bytes);

  int fd_;
  std::string buffer_;
};

}  // namespace qv::host::query
