#include "gamesave/src/container.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/pieces.hpp"
#include "gamesave/format.hpp"

namespace gamesave::detail {

namespace {

// The fuzz build reads past checksums so that mutated inputs reach the
// decoders behind them; every other check still applies.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool CHECKSUMS = false;
#else
constexpr bool CHECKSUMS = true;
#endif

class OwnedBytes : public FileBytes {
 public:
  explicit OwnedBytes(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
  ByteView bytes() const noexcept override { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Room for a whole file or a decoded section, left as the system gives it
// (never zero-filled by us: every byte is written before it is read). It is
// a mapping of its own that asks for huge pages, since faulting in the small
// pages of a large save costs more than reading its bytes.
class Buffer : public FileBytes {
 public:
  explicit Buffer(size_t size) : size_(size) {
    if (size_ == 0) return;
    void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      mapped_ = static_cast<uint8_t*>(p);
      ::madvise(p, size_, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
    } else {
      heap_ = std::make_unique_for_overwrite<uint8_t[]>(size_);
    }
  }
  ~Buffer() override {
    if (mapped_) ::munmap(mapped_, size_);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  uint8_t* data() noexcept { return mapped_ ? mapped_ : heap_.get(); }
  ByteView bytes() const noexcept override {
    return ByteView(mapped_ ? mapped_ : heap_.get(), size_);
  }

 private:
  size_t size_;
  uint8_t* mapped_ = nullptr;
  std::unique_ptr<uint8_t[]> heap_;
};

uint32_t crc_run(ByteView b) {
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t done = 0;
  while (done < b.size()) {
    const size_t step = std::min<size_t>(b.size() - done, 1u << 30);
    crc = crc32(crc, b.data() + done, static_cast<uInt>(step));
    done += step;
  }
  return static_cast<uint32_t>(crc);
}

// Below this a piece is not worth a thread of its own.
constexpr size_t CRC_PIECE_BYTES = size_t{8} << 20;
constexpr size_t MAX_CRC_THREADS = 8;

// Reads the header fields in order; any read past the header is corrupt.
class HeaderReader {
 public:
  explicit HeaderReader(ByteView h) : h_(h) {}
  size_t pos() const noexcept { return pos_; }
  size_t remaining() const noexcept { return h_.size() - pos_; }
  template <class T>
  T take() {
    if (!fits(h_, pos_, sizeof(T))) throw CorruptSaveError("save header is truncated");
    T v = read_le<T>(h_, pos_);
    pos_ += sizeof(T);
    return v;
  }
  ByteView take_bytes(size_t n) {
    if (!fits(h_, pos_, n)) throw CorruptSaveError("save header is truncated");
    ByteView v = h_.subspan(pos_, n);
    pos_ += n;
    return v;
  }
  std::string take_name() {
    const uint8_t n = take<uint8_t>();
    if (n == 0 || n > MAX_SECTION_NAME_BYTES) throw CorruptSaveError("bad section name length");
    std::string name(as_text(take_bytes(n)));
    for (unsigned char c : name)
      if (c < 0x21 || c > 0x7E) throw CorruptSaveError("bad section name");
    return name;
  }

 private:
  ByteView h_;
  size_t pos_ = 0;
};

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

uint32_t crc32_of(ByteView b) {
  const size_t pieces = qv::piece_count(b.size(), CRC_PIECE_BYTES, MAX_CRC_THREADS);
  if (pieces < 2) return crc_run(b);
  const size_t each = b.size() / pieces;
  const auto piece = [&](size_t i) {
    const size_t from = i * each;
    return b.subspan(from, i + 1 == pieces ? b.size() - from : each);
  };
  std::vector<uint32_t> crcs(pieces);
  qv::run_pieces(pieces, [&](size_t i) { crcs[i] = crc_run(piece(i)); });
  uLong crc = crcs[0];
  for (size_t i = 1; i < pieces; ++i)
    crc = crc32_combine(crc, crcs[i], static_cast<z_off_t>(piece(i).size()));
  return static_cast<uint32_t>(crc);
}

// The file is read whole rather than mapped: a mapping of a file that another
// program shrinks faults on the first read past the new end, while bytes of
// our own stay readable, and the checksums read every byte at open anyway.
std::shared_ptr<FileBytes> read_file(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the file type
  // is checked on the descriptor before any read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR || err == EISDIR)
      throw NotAGamesaveError("no save file at " + path);
    throw OSError("cannot open " + path + ": " + std::strerror(err));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw NotAGamesaveError(path + " is not a regular file");
  return read_open_file(fd, static_cast<size_t>(st.st_size), path);
}

std::shared_ptr<FileBytes> read_open_file(int fd, size_t size, const std::string& path) {
  // Reads bytes [done, want) of the file to `into` at their own offsets;
  // returns where it ended, short of `want` at an early end.
  const auto read_up_to = [fd, &path](uint8_t* into, size_t done, size_t want) {
    while (done < want) {
      const ssize_t n = ::pread(fd, into + done, std::min<size_t>(want - done, 1u << 30),
                                static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw OSError("cannot read " + path + ": " + std::strerror(errno));
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  };
  // A file that is no save is not read whole: its first bytes tell.
  std::vector<uint8_t> head(std::min(size, MAGIC.size()));
  head.resize(read_up_to(head.data(), 0, head.size()));
  if (!std::equal(MAGIC.begin(), MAGIC.end(), head.begin(), head.end()))
    return own_bytes(std::move(head));
  auto bytes = std::make_shared<Buffer>(size);
  std::copy(head.begin(), head.end(), bytes->data());

  // A large save is read in pieces, one thread each: the system's work of
  // giving a fresh buffer its pages, more than the copying, is then spread
  // over the cores instead of holding up the open.
  const size_t rest = size - head.size();
  const size_t pieces = qv::piece_count(rest, CRC_PIECE_BYTES, MAX_CRC_THREADS);
  const size_t each = rest / pieces;
  std::vector<char> whole(pieces, 0);  // not vector<bool>: each thread writes its own
  qv::run_pieces_rethrowing(pieces, [&](size_t i) {
    const size_t from = head.size() + i * each;
    const size_t to = i + 1 == pieces ? size : from + each;
    whole[i] = read_up_to(bytes->data(), from, to) == to ? 1 : 0;
  });

  // Another program cut the file while it was read: the bytes not read are
  // never handed out.
  struct stat after {};
  if (std::find(whole.begin(), whole.end(), 0) != whole.end() || fstat(fd, &after) != 0 ||
      static_cast<uint64_t>(after.st_size) < size)
    throw CorruptSaveError("the save was cut short while it was read");
  return bytes;
}

std::shared_ptr<FileBytes> own_bytes(std::vector<uint8_t> bytes) {
  return std::make_shared<OwnedBytes>(std::move(bytes));
}

bool build_in_family(std::string_view build) {
  // 27.<minor>.<patch>+<number>
  const size_t plus = build.find('+');
  if (plus == std::string_view::npos || !all_digits(build.substr(plus + 1))) return false;
  std::string_view version = build.substr(0, plus);
  std::vector<std::string_view> parts;
  while (true) {
    const size_t dot = version.find('.');
    parts.push_back(version.substr(0, dot));
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts.size() == 3 && parts[0] == SUPPORTED_MAJOR && all_digits(parts[1]) &&
         all_digits(parts[2]);
}

bool build_is_tested(std::string_view build) {
  return std::find(TESTED_BUILDS.begin(), TESTED_BUILDS.end(), build) != TESTED_BUILDS.end();
}

ParsedHeader parse_container(ByteView file, const OpenOptions& options) {
  if (file.size() < FIXED_HEADER_BYTES + 4 || !std::equal(MAGIC.begin(), MAGIC.end(), file.begin()))
    throw NotAGamesaveError("not a save file (no save header)");
  ParsedHeader out;
  // The frame (header length and its CRC, which covers the version) comes
  // first: a damaged version byte is a damaged save, not a later format.
  const uint32_t header_bytes = read_u32(file, 12);
  if (header_bytes > MAX_HEADER_BYTES || header_bytes > file.size() - FIXED_HEADER_BYTES - 4)
    throw CorruptSaveError("save header runs past the end of the file");
  const size_t crc_at = FIXED_HEADER_BYTES + header_bytes;
  if (CHECKSUMS && read_u32(file, crc_at) != crc32_of(file.first(crc_at)))
    throw CorruptSaveError("save header checksum mismatch");
  out.format_version = read_u16(file, 8);
  if (out.format_version != FORMAT_VERSION)
    throw UnsupportedGameError("save format version " + std::to_string(out.format_version) +
                               " is not supported");

  HeaderReader h(file.subspan(FIXED_HEADER_BYTES, header_bytes));
  const uint16_t build_len = h.take<uint16_t>();
  if (build_len > MAX_BUILD_BYTES) throw CorruptSaveError("build text too long");
  out.build = std::string(as_text(h.take_bytes(build_len)));
  for (unsigned char c : out.build)
    if (c < 0x20 || c > 0x7E) throw CorruptSaveError("build text is not printable ASCII");

  const uint32_t summary_len = h.take<uint32_t>();
  if (summary_len > MAX_SUMMARY_BYTES) throw CorruptSaveError("summary block too long");
  ByteView summary = h.take_bytes(summary_len);
  out.summary.assign(summary.begin(), summary.end());

  const uint16_t schemas = h.take<uint16_t>();
  if (schemas > MAX_SCHEMAS || schemas > h.remaining() / 6)
    throw CorruptSaveError("bad section schema count");
  for (uint16_t i = 0; i < schemas; ++i) {
    SectionSchema s;
    s.section = h.take_name();
    s.version = h.take<uint32_t>();
    out.schemas.entries.push_back(std::move(s));
  }

  const uint32_t count = h.take<uint32_t>();
  if (count > MAX_SECTIONS || count > h.remaining() / 30)
    throw CorruptSaveError("bad section count");
  for (uint32_t i = 0; i < count; ++i) {
    SectionEntry e;
    e.name = h.take_name();
    e.encoding = h.take<uint8_t>();
    e.offset = h.take<uint64_t>();
    e.stored = h.take<uint64_t>();
    e.decoded = h.take<uint64_t>();
    e.crc = h.take<uint32_t>();
    if (e.encoding != ENCODING_STORED && e.encoding != ENCODING_ZSTD)
      throw CorruptSaveError("section \"" + e.name + "\" has an unknown encoding");
    if (e.offset > file.size() || e.stored > file.size() - e.offset)
      throw CorruptSaveError("section \"" + e.name + "\" runs past the end of the file");
    if (e.offset < crc_at + 4)
      throw CorruptSaveError("section \"" + e.name + "\" overlaps the save header");
    if (e.encoding == ENCODING_STORED && e.decoded != e.stored)
      throw CorruptSaveError("section \"" + e.name + "\" has inconsistent lengths");
    if (e.decoded > options.max_section_bytes)
      throw CorruptSaveError("section \"" + e.name + "\" is larger than the reader allows");
    for (const auto& other : out.sections)
      if (other.name == e.name) throw CorruptSaveError("duplicate section \"" + e.name + "\"");
    out.sections.push_back(std::move(e));
  }
  if (h.remaining() != 0) throw CorruptSaveError("save header has trailing bytes");

  for (const auto& e : out.sections)
    if (CHECKSUMS && crc32_of(file.subspan(e.offset, e.stored)) != e.crc)
      throw CorruptSaveError("section \"" + e.name + "\" checksum mismatch");

  if (options.strict && !build_in_family(out.build))
    throw UnsupportedGameError("unsupported game build \"" + out.build + "\"");
  return out;
}

// ---- sections -------------------------------------------------------------

class StoreHold : public HoldToken {
 public:
  StoreHold(std::shared_ptr<SectionStore> store, size_t index)
      : store_(std::move(store)), index_(index) {}
  ~StoreHold() override { store_->release(index_); }

 private:
  std::shared_ptr<SectionStore> store_;
  size_t index_;
};

SectionStore::SectionStore(std::shared_ptr<FileBytes> file, std::vector<SectionEntry> entries,
                           uint64_t max_section_bytes)
    : file_(std::move(file)), max_section_bytes_(max_section_bytes) {
  for (auto& e : entries) {
    by_name_.emplace(e.name, slots_.size());
    slots_.push_back(Slot{std::move(e), 0, {}});
  }
}

bool SectionStore::has(std::string_view name) const {
  return by_name_.count(std::string(name)) != 0;
}

const SectionEntry* SectionStore::entry(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : &slots_[it->second].entry;
}

int SectionStore::holds(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? 0 : slots_[it->second].holds;
}

std::vector<std::string> SectionStore::names() const {
  std::vector<std::string> out;
  for (const auto& s : slots_) out.push_back(s.entry.name);
  return out;
}

SectionHold SectionStore::hold(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (closed_ || !file_) throw CorruptSaveError("the save is closed");
  auto it = by_name_.find(std::string(name));
  if (it == by_name_.end())
    throw CorruptSaveError("save has no section \"" + std::string(name) + "\"");
  Slot& slot = slots_[it->second];
  const ByteView file = file_->bytes();
  ByteView view = file.subspan(slot.entry.offset, slot.entry.stored);
  if (slot.entry.encoding == ENCODING_ZSTD) {
    if (slot.holds == 0) {
      const uint64_t want = slot.entry.decoded;
      if (want > max_section_bytes_)
        throw CorruptSaveError("section \"" + slot.entry.name + "\" is larger than allowed");
      const unsigned long long framed = ZSTD_getFrameContentSize(view.data(), view.size());
      if (framed == ZSTD_CONTENTSIZE_ERROR)
        throw CorruptSaveError("section \"" + slot.entry.name + "\" is not a zstd frame");
      if (framed != ZSTD_CONTENTSIZE_UNKNOWN && framed != want)
        throw CorruptSaveError("section \"" + slot.entry.name + "\" has inconsistent lengths");
      auto out = std::make_shared<Buffer>(static_cast<size_t>(want));
      const size_t n = ZSTD_decompress(out->data(), want, view.data(), view.size());
      if (ZSTD_isError(n) || n != want)
        throw CorruptSaveError("section \"" + slot.entry.name + "\" does not decompress");
      slot.decoded = std::move(out);
    }
    view = slot.decoded->bytes();
  }
  ++slot.holds;
  ++total_holds_;
  return SectionHold(slot.entry.name, view,
                     std::make_unique<StoreHold>(shared_from_this(), it->second));
}

void SectionStore::release(size_t index) noexcept {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[index];
  if (--slot.holds == 0 && slot.entry.encoding == ENCODING_ZSTD) slot.decoded.reset();
  // A save closed while holds were alive lets its bytes go with the last one.
  if (--total_holds_ == 0 && closed_) file_.reset();
}

void SectionStore::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (total_holds_ == 0) file_.reset();
}

bool SectionStore::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace gamesave::detail
