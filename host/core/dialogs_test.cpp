// The dialog facility as commands use it: the scripted fake's four outcomes
// through the blocking pool, a dialog call that throws, and the base facility
// that has no dialogs; the grant table of the page's shell operations.
#include <gtest/gtest.h>

#include "host/core/clipboard.hpp"
#include "host/core/dialogs.hpp"
#include "host/core/fakes/scripted_dialogs.hpp"
#include "host/core/task_runtime.hpp"

namespace {

using qv::host::DialogAnswer;
using Kind = qv::host::DialogAnswer::Kind;

TEST(Dialogs, TheScriptedFacilityAnswersEachOutcomeThroughTheBlockingPool) {
  qv::host::TaskRuntime runtime(2);
  qv::host::fakes::ScriptedDialogs dialogs;
  // The answers form one queue shared by all kinds of dialog: the second goes to save_file and the
  // third to open_folder below, so the order of the calls must match this script.
  dialogs.then(DialogAnswer::chosen("/saves/career.fm"));
  dialogs.then(DialogAnswer::elsewhere("sftp://host/career.fm"));
  dialogs.then(DialogAnswer::cancel());
  dialogs.then(DialogAnswer::failure("the event loop has ended"));

  auto open = [&] {
    return qv::host::run_dialog(runtime, [&] {
      return dialogs.open_file({"Choose a save", {}, {}});
    });
  };
  auto chosen = open();
  EXPECT_EQ(chosen.kind, Kind::path);
  EXPECT_EQ(chosen.path, "/saves/career.fm");
  auto elsewhere = qv::host::run_dialog(runtime, [&] {
    return dialogs.save_file({"Save image", "a.png", {}});
  });
  EXPECT_EQ(elsewhere.kind, Kind::not_local);
  EXPECT_EQ(elsewhere.location, "sftp://host/career.fm");
  EXPECT_EQ(qv::host::run_dialog(runtime,
                                 [&] {
                                   return dialogs.open_folder({"Saves folder", {}});
                                 })
                .kind,
            Kind::cancelled);
  // Takes the fourth and last scripted answer.
  EXPECT_EQ(open().kind, Kind::failed);
  EXPECT_EQ(open().kind, Kind::failed);  // the script is used up

  auto shown = dialogs.shown();
  // Five calls were made: open, save, folder, open, open. The one made after the script ran out is
  // recorded too.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[1].kind, "save_file");
  EXPECT_EQ(shown[1].title, "Save image");
  EXPECT_EQ(shown[2].kind, "open_folder");
}

TEST(Dialogs, AWaitThatEndsAbnormallyAndAFacilityWithoutDialogsAnswerFailed) {
  qv::host::TaskRuntime runtime(2);
  // The exception is thrown inside the pool's job and does not reach this thread. The wait returns
  // it as an error, and run_dialog copies the error's text into location.
  auto thrown =
      qv::host::run_dialog(runtime, []() -> DialogAnswer { throw std::runtime_error("gone"); });
  EXPECT_EQ(thrown.kind, Kind::failed);
  EXPECT_NE(thrown.location.find("gone"), std::string::npos);
  // The base class is called directly, since its answer needs neither a window nor a blocking job.
  qv::host::DialogFacility none;
  EXPECT_EQ(none.message({qv::host::MessageRequest::Kind::info, "Title", "Text"}).kind,
            Kind::failed);
}

TEST(Clipboard, OnlyThePngSignatureIsChecked) {
  const std::vector<uint8_t> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(qv::host::has_png_signature(signature));
  // Bytes after the signature don't matter, so nine bytes pass.
  std::vector<uint8_t> longer = signature;
  longer.push_back(0);
  EXPECT_TRUE(qv::host::has_png_signature(longer));
  // Seven bytes of the eight are not enough, even though each of them matches.
  EXPECT_FALSE(
      qv::host::has_png_signature(std::vector<uint8_t>(signature.begin(), signature.end() - 1)));
  // Eight bytes long, so it is the content that fails here and not the length.
  EXPECT_FALSE(
      qv::host::has_png_signature(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}));
}

}  // namespace
