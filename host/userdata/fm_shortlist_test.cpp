/*
 * Checks the shortlist writer at each layer: the records byte by byte, the frames against their
 * block headers and a separate decoder, the whole container at a fixed time, and the files that
 * end up on disk. Expected bytes are put together with small helpers of the tests' own, so a
 * mistake in the writer's helpers can't hide in both sides of a comparison. The picture is decoded
 * in full with libjpeg. Tests that touch the disk share a fixture that gives each of them a new
 * temporary folder.
 */
#include "host/userdata/fm_shortlist.hpp"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <stdlib.h>
#include <unistd.h>

#include "testing/fmf_reader.hpp"

namespace qv::host::fm_shortlist {
namespace {

namespace fs = std::filesystem;
namespace fmf = qv::testing::fmf;

// Keeps only the lowest `size` bytes of the value, so a negative number must be cast to unsigned
// by the caller.
Bytes le(uint64_t value, int size) {
  Bytes out;
  for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}
Bytes text(std::string_view t) {
  return Bytes(t.begin(), t.end());
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A file that can't be opened gives empty bytes, not an error; the reader's checks then have to
// notice it.
Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(ShortlistRecords, TheListAndDetailsRecordsByteForByte) {
  // The repeated 7 is dropped, so the count expected below is 2, not 3.
  const uint32_t ids[] = {7, 9, 7};
  EXPECT_EQ(list_data("Ab", ids, 1048577), cat({{0x03, 0x01},
                                                text("fls."),
                                                {0x02, 0x00, 0x01},
                                                le(1048577, 4),
                                                le(2, 4),
                                                text("Ab"),
                                                le(2, 4),
                                                le(7, 4),
                                                le(9, 4),
                                                {0x00}}));
  // With no name and no ids the fixed parts remain: 9 bytes of head, three four-byte numbers and
  // the closing zero.
  EXPECT_EQ(list_data("", {}, 5).size(), 22u);

  const Bytes details = details_data("Ab");
  EXPECT_EQ(details, cat({{0x03, 0x01},
                          text("moa."),
                          {0x04, 0x00},
                          le(29, 4),
                          text("PLAYER_SHORTLIST_TYPE_HANDLER"),
                          le(2, 4),
                          text("Ab"),
                          Bytes(10, 0),
                          Bytes(16, 0xFF),
                          le(8, 4),
                          text("Quorvane"),
                          {2, 0, 1, 0, 2},
                          Bytes(4, 0),
                          {1, 0, 0x10, 1, 3},
                          Bytes(8, 0)}));
  // 105 fixed bytes plus the two of "Ab".
  EXPECT_EQ(details.size(), 105u + 2);
}

TEST(ShortlistRecords, TheListNumberStaysInItsRange) {
  EXPECT_EQ(list_number(0), 1048576u);
  // The top of the range, 1879048191 + 1048576; one second later the number wraps to the base.
  EXPECT_EQ(list_number(LIST_NUMBER_MODULUS - 1), 1880096767u);
  EXPECT_EQ(list_number(LIST_NUMBER_MODULUS), 1048576u);
  EXPECT_EQ(list_number(LIST_NUMBER_MODULUS + 5), 1048581u);
}

TEST(ShortlistFrames, RawBlocksThatLibzstdDecodes) {
  struct Case {
    size_t length;
    // The expected block headers, in order. Each is the block's size times 8, plus 1 on the last
    // block, so 10 bytes at the end give 81.
    std::vector<uint32_t> headers;
  };
  // The lengths sit on the edges: nothing, one byte, exactly one full block, one byte more, and
  // several full blocks with a short tail.
  const Case cases[] = {
      {0, {1}},
      {1, {9}},
      {131072, {131072 * 8 + 1}},
      {131073, {1048576, 9}},
      {3 * 131072 + 10, {1048576, 1048576, 1048576, 81}},
  };
  for (const Case& c : cases) {
    Bytes content(c.length);
    // Neighbouring bytes differ, so a byte lost or doubled where two blocks meet shows up when the
    // content is compared.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 31 + 7);
    const Bytes frame = zstd_stored(content);
    SCOPED_TRACE(c.length);
    ASSERT_EQ(frame.size(), c.length + 9 + 3 * c.headers.size());
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9),
              cat({{0x28, 0xB5, 0x2F, 0xFD, 0xA0}, le(c.length, 4)}));
    size_t at = 9;
    for (uint32_t header : c.headers) {
      EXPECT_EQ(Bytes(frame.begin() + at, frame.begin() + at + 3), le(header, 3));
      // The division drops the last-block bit and leaves the block's size, which leads to the next
      // header.
      at += 3 + header / 8;
    }
    EXPECT_EQ(at, frame.size());
    EXPECT_EQ(fmf::unframe(frame), content);
  }
  EXPECT_EQ(zstd_stored({}), (Bytes{0x28, 0xB5, 0x2F, 0xFD, 0xA0, 0, 0, 0, 0, 0x01, 0x00, 0x00}));
}

TEST(ShortlistContainer, HeadIndexAndMembersAtAFixedTime) {
  const uint32_t ids[] = {5, 6};
  const int64_t time = 1700000000;
  const Bytes file = encode("Targets", ids, time);
  const Bytes list = list_data("Targets", ids, list_number(time));
  const Bytes details = details_data("Targets");
  const size_t p = picture().size();
  // 12 is nine bytes of frame header and one three-byte block header. It holds only while each
  // content fits a single block, so a picture larger than BLOCK_SIZE would need another sum here.
  const uint64_t l1 = list.size() + 12, l2 = p + 12, l3 = details.size() + 12;
  const uint64_t body = l1 + l2 + l3;

  // The head is 26 bytes: a signature of 9, two eight-byte numbers and one single byte. The body
  // follows, then the second signature, so the index frame starts at 35 plus the body's length.
  EXPECT_EQ(
      Bytes(file.begin(), file.begin() + 26),
      cat({{0x02, 0x01}, text("fmf."), {0x08, 0x00, 0x00}, le(body + 17, 8), le(17, 8), {0x03}}));
  EXPECT_EQ(Bytes(file.begin() + 26 + body, file.begin() + 35 + body),
            cat({{0x02, 0x01}, text("fmf."), {0x08, 0x00, 0x00}}));
  auto member = [](std::string_view stem, std::string_view ext, uint64_t offset, uint64_t frame,
                   uint64_t content, int64_t t) {
    return cat({le(stem.size(), 4), text(stem), le(4, 4), text(ext), le(offset, 8), le(frame, 8),
                le(content, 8), le(static_cast<uint64_t>(t), 8), le(static_cast<uint64_t>(t), 8)});
  };
  const Bytes index = cat(
      {le(7, 4), text("Targets"), le(2, 4), member("Targets", ".slf", 0, l1, list.size(), time),
       member("shortlists", ".jpg", l1, l2, p, time), le(1, 4), le(5, 4), text("_data"), le(1, 4),
       member("details", ".aom", l1 + l2, l3, details.size(), DETAILS_TIME), le(0, 4)});
  EXPECT_EQ(fmf::unframe(Bytes(file.begin() + 35 + body, file.end())), index);
  // Pins the negative time as stored, in two's complement with the low byte first.
  EXPECT_EQ(le(static_cast<uint64_t>(DETAILS_TIME), 8),
            (Bytes{0x00, 0x09, 0x6E, 0x88, 0xF1, 0xFF, 0xFF, 0xFF}));

  const fmf::File read = fmf::read(file);
  ASSERT_TRUE(read.ok()) << ::testing::PrintToString(read.problems);
  ASSERT_EQ(read.members.size(), 3u);
  EXPECT_EQ(read.members[0].content, list);
  EXPECT_EQ(read.members[1].content, Bytes(picture().begin(), picture().end()));
  EXPECT_EQ(read.members[2].content, details);
  EXPECT_EQ(read.members[2].folder, "_data");
  // The picture is one raw block whose header is its size times 8, plus 1.
  EXPECT_EQ(Bytes(file.begin() + 26 + l1 + 9, file.begin() + 26 + l1 + 12), le(p * 8 + 1, 3));
}

// The manager must stay the first member: the error handler gets a pointer to it and casts that
// back to the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

TEST(ShortlistPicture, IsA358SquareBaselineJfifColourJpeg) {
  const std::span<const uint8_t> jpeg = picture();
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  // libjpeg's own handler ends the process, and a replacement must not return to the library, so
  // this one jumps back to the setjmp below.
  error.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1);
  };
  // Must be set before the first libjpeg call that can fail, since the handler jumps here.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    FAIL() << "the picture does not decode";
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(info.image_width, 358u);
  EXPECT_EQ(info.image_height, 358u);
  EXPECT_EQ(info.num_components, 3);
  EXPECT_EQ(info.jpeg_color_space, JCS_YCbCr);
  EXPECT_TRUE(info.saw_JFIF_marker);
  EXPECT_EQ(info.JFIF_major_version, 1);
  EXPECT_EQ(info.JFIF_minor_version, 1);
  EXPECT_FALSE(info.progressive_mode);
  EXPECT_FALSE(info.arith_code);
  jpeg_start_decompress(&info);
  // One line of output: 358 pixels of three samples.
  std::vector<JSAMPLE> row(358 * 3);
  JSAMPROW rows[] = {row.data()};
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  jpeg_finish_decompress(&info);
  // libjpeg reports damaged picture data as warnings and carries on, so reaching the last line
  // alone doesn't prove the data sound.
  EXPECT_EQ(error.manager.num_warnings, 0);
  jpeg_destroy_decompress(&info);
}

class ShortlistFolder : public ::testing::Test {
 protected:
  ShortlistFolder() {
    // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable string
    // that ends in them.
    std::string pattern = (fs::temp_directory_path() / "qv-fmf-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
  }
  ~ShortlistFolder() override { fs::remove_all(folder); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
    // Directory iteration has no set order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path folder;
  const std::vector<uint32_t> ids{11};
};

TEST_F(ShortlistFolder, NamesOnDiskStayInsideTheFolder) {
  struct Case {
    std::string name;
    std::string file;
  };
  // The cases share one folder, so their order matters: "." leaves nothing and takes the fallback
  // name, and "...." then gets its " 2". "../../x" turns into ".. .. x", loses its leading stops
  // and keeps the space after them. The literal with the zero byte is split because "\x85c" would
  // be read as one longer escape, and its length of 6 is given because a plain literal would end
  // at the zero.
  const Case cases[] = {
      {"Left/Right: who?", "Left Right  who.fmf"},
      {"../../x", " .. x.fmf"},
      {"a\\..\\b", "a .. b.fmf"},
      {std::string("a\0b\xC2\x85"
                   "c",
                   6),
       "a b c.fmf"},
      {"...Scouting", "Scouting.fmf"},
      {".", "Quorvane shortlist.fmf"},
      {"....", "Quorvane shortlist 2.fmf"},
  };
  for (const Case& c : cases) {
    Result<fs::path> written = write(folder, c.name, ids);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->filename().string(), c.file);
    EXPECT_EQ(written->parent_path(), folder);
    // symlink_status doesn't follow links, so a link to a regular file would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*written)));
    // The name inside keeps every character.
    const fmf::File file = fmf::read(read_bytes(*written));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.root_name, c.name);
    EXPECT_EQ(fmf::read_list(file.members[0].content).name, c.name);
  }
  // One file for each case also means that no temporary file was left behind.
  EXPECT_EQ(names().size(), std::size(cases));

  // Eighty four-byte characters: a name within the limit, of whole
  // characters, still ending in ".fmf".
  std::string long_name;
  // 320 bytes in all, over the base's limit of 236, so 59 whole characters remain.
  for (int i = 0; i < 80; ++i) long_name += "\xF0\x9F\x98\x80";
  Result<fs::path> written = write(folder, long_name, ids);
  ASSERT_TRUE(written) << written.error();
  const std::string file = written->filename().string();
  // Leaves room for the suffix a file carries while it is being written.
  EXPECT_LE(file.size() + std::string(".partial").size(), NAME_MAX_BYTES);
  EXPECT_TRUE(file.ends_with(".fmf"));
  EXPECT_EQ((file.size() - 4) % 4, 0u);
  EXPECT_TRUE(long_name.starts_with(file.substr(0, file.size() - 4)));
}

TEST_F(ShortlistFolder, RefusesBeforeWriting) {
  // Both the name and the folder are bad here; the error expected shows that the name is checked
  // first.
  Result<fs::path> blank = write(folder / "missing", "   ", ids);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().to_json(),
            (nlohmann::ordered_json{{"code", "INVALID_LIST"}, {"message", BLANK_NAME_MESSAGE}}));
  Result<fs::path> none = write(folder, "Targets", {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), NO_PLAYERS_MESSAGE);
  Result<fs::path> missing = write(folder / "missing", "Targets", ids);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "NO_FM_FOLDER");
  EXPECT_EQ(missing.error().text(), NO_FOLDER_MESSAGE);
  EXPECT_FALSE(fs::exists(folder / "missing"));
  EXPECT_TRUE(names().empty());
}

TEST(ShortlistIds, OnlyDecimalNumbersThatFitThirtyTwoBits) {
  // Leading zeros don't count towards the size, so a text of 13 digits can pass, while 4294967296,
  // one above the largest value, doesn't.
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"5", 5u},
      {"+5", 5u},
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"0004294967295", 4294967295u},
      {"-5", {}},
      {"", {}},
      {"5a", {}},
      {"+", {}},
      {"++5", {}},
      {"4294967296", {}},
      {" 5", {}},
      {"-", {}},
      {"99999999999999999999", {}},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(unique_id(text), id) << text;
}

}  // namespace
}  // namespace qv::host::fm_shortlist
