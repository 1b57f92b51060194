// Message boxes, the headless dialog model, top-level window classes, and
// the small file and registry stand-ins of the installation tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "plat/dialog.h"
#include "plat/fileattributes.h"
#include "plat/filelock.h"
#include "plat/msgbox.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/version.h"
#include "plat/versionblock.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::ui;
namespace reg = plat::reg;

TEST(MessageBoxes, TakeTheScriptedAnswerOrTheirOnlyButtonAndAreJournaled) {
  ui::setScript({"answer no", "answer cancel", "click 5"});
  EXPECT_EQ(ui::messageBox("Owner", "Sure?", "Title", ui::kMbYesNo | ui::kMbIconQuestion), ui::kIdNo);
  EXPECT_EQ(ui::messageBox("", "Go on?", "Title", ui::kMbOkCancel), ui::kIdCancel);
  // A box of one button needs no answer: the next action stays.
  EXPECT_EQ(ui::messageBox("", "Done.", "Title", ui::kMbOk), ui::kIdOk);
  EXPECT_EQ(ui::nextAction(), "click 5");
  EXPECT_EQ(ui::messageBox("", "Done again.", "Title", ui::kMbOk), ui::kIdOk);
  EXPECT_EQ(ui::scriptFault(), std::nullopt);
  const auto journal = ui::journal();
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[0].owner, "Owner");
  EXPECT_EQ(journal[0].text, "Sure?");
  EXPECT_EQ(journal[0].style, ui::kMbYesNo | ui::kMbIconQuestion);
  EXPECT_EQ(journal[0].answer, ui::kIdNo);
  EXPECT_EQ(journal[3].answer, ui::kIdOk);
}

constexpr ui::ControlTemplate kUiControls[] = {
    {10, ui::Kind::Radio, u"One", {0, 0, 40, 10}, false, true},
    {11, ui::Kind::Radio, u"Two", {0, 12, 40, 10}},
    {12, ui::Kind::Static, u"after the group", {0, 24, 40, 10}, false, true},
    {13, ui::Kind::Radio, u"Other group", {0, 36, 40, 10}},
    {20, ui::Kind::CheckBox, u"Check", {0, 48, 40, 10}},
    {30, ui::Kind::Edit, u"", {0, 60, 40, 10}},
    {1, ui::Kind::PushButton, u"OK", {50, 60, 20, 10}},
};
constexpr ui::DialogTemplate kUiTemplate{7, u"Test", 100, 80, kUiControls};

TEST(Dialogs, TakeTheUsersActionsUntilTheyEnd) {
  ui::Dialog d(kUiTemplate);
  d.setCheck(13, true);
  d.limitText(30, 4);
  d.enable(20, false);
  std::vector<int> commands;
  ui::setScript({"click 10", "click 11", "click 20", "type 30 abcdef", "click 1", "click 10"});
  const int result = d.runModal([&](int id) {
    commands.push_back(id);
    if (id == 1) d.endDialog(ui::kIdOk);
  });
  EXPECT_EQ(result, ui::kIdOk);
  EXPECT_EQ(commands, (std::vector<int>{10, 11, 1}));  // the disabled box takes no click
  EXPECT_FALSE(d.checked(10));
  EXPECT_TRUE(d.checked(11));
  EXPECT_TRUE(d.checked(13));  // another group
  EXPECT_FALSE(d.checked(20));
  EXPECT_EQ(d.text(30), u"abcd");
  EXPECT_EQ(ui::nextAction(), "click 10");  // left for whoever comes next
  EXPECT_EQ(d.rect(11), (ui::Rect{0, 19, 60, 35}));  // dialog units to pixels
  const auto journal = ui::journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].kind, "shown");
  EXPECT_EQ(journal[1].kind, "closed");
  EXPECT_NE(journal[1].text.find("11 radio \"Two\" checked at 0,19 size 60x16"), std::string::npos) << journal[1].text;

  ui::setScript({});
  EXPECT_EQ(d.runModal({}), -1);  // the actions ended first
}

// A script out of step with what the program shows: the first fault is
// kept as one line naming the script line, the box answers 0 and the
// dialog ends without the actions after it.
TEST(ScriptFaults, NameTheLineAndEndTheBoxOrDialog) {
  struct Row {
    std::vector<std::string> script;
    bool dialog;  // else a yes/no box
    std::string fault;
    std::vector<int> commands;  // the dialog's
  };
  const std::vector<Row> rows = {
      {{}, false, "the script ended before any action while the box \"Sure? Really?\" waited for yes/no", {}},
      {{"# a comment", "click 5"}, false,
       "the script line 2: the box \"Sure? Really?\" waits for yes/no, not \"click 5\"", {}},
      {{"answer maybe"}, false, "the script line 1: the box \"Sure? Really?\" has no button \"maybe\" (yes/no)", {}},
      {{"click 10", "", "click 99", "click 1"}, true, "the script line 3: no control 99 in the dialog \"Test\"", {10}},
      {{"bogus", "click 1"}, true, "the script line 1: not an action: \"bogus\"", {}},
      {{"click 10", "# done"}, true, "the script ended after line 2 with the dialog \"Test\" open", {10}},
  };
  for (const Row& row : rows) {
    ui::setScript(row.script);
    std::vector<int> commands;
    if (row.dialog) {
      ui::Dialog d(kUiTemplate);
      EXPECT_EQ(d.runModal([&](int id) {
        commands.push_back(id);
        if (id == 1) d.endDialog(ui::kIdOk);
      }),
                -1);
    } else {
      EXPECT_EQ(ui::messageBox("", "Sure?\nReally?", "Title", ui::kMbYesNo), 0);
    }
    EXPECT_EQ(ui::scriptFault(), row.fault);
    EXPECT_EQ(commands, row.commands) << row.fault;
    // Once faulted, a box waits for nothing and shows nothing.
    const size_t journaled = ui::journal().size();
    EXPECT_EQ(ui::messageBox("", "Later?", "Title", ui::kMbYesNo), 0);
    EXPECT_EQ(ui::journal().size(), journaled);
  }
}

TEST(TopLevelWindows, AreSeenWhileTheirProcessHasThem) {
  EXPECT_FALSE(ui::findTopLevelWindow("KORVAT Test Window"));
  ui::registerTopLevelWindow("KORVAT Test Window");
  EXPECT_TRUE(ui::findTopLevelWindow("korvat test window"));
  ui::unregisterTopLevelWindow("KORVAT Test Window");
  EXPECT_FALSE(ui::findTopLevelWindow("KORVAT Test Window"));
  // The entry of a process that has ended counts for nothing.
  fs::create_directories(plat::rootPath("ui/windows"));
  std::ofstream(plat::rootPath("ui/windows/999999-1-61") ) << "a\n";
  EXPECT_FALSE(ui::findTopLevelWindow("a"));
}

TEST(RegistryWriteFaults, RefuseTheNamedValueOnly) {
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, "SOFTWARE\\T", reg::kAllAccess, key), 0u);
  ASSERT_EQ(reg::injectWriteFault("Refused", plat::err::kAccessDenied), 0u);
  const uint32_t one = 1;
  EXPECT_EQ(reg::setValue(key, "refused", reg::kDword, &one, 4), plat::err::kAccessDenied);
  EXPECT_EQ(reg::setValue(key, "Other", reg::kDword, &one, 4), 0u);
  EXPECT_FALSE(reg::getDword(reg::Hive::LocalMachine, "SOFTWARE\\T", "Refused"));
  ASSERT_EQ(reg::injectWriteFault("Refused", 0), 0u);
  EXPECT_EQ(reg::setValue(key, "Refused", reg::kDword, &one, 4), 0u);
}

TEST(FilesInUse, CannotBeDeletedWhileHeld) {
  const fs::path file = plat::rootPath("held");
  std::ofstream(file) << "x";
  int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_TRUE(plat::holdFileInUse(fd));
  EXPECT_EQ(plat::deleteFileUnlessInUse(file.string()), plat::err::kSharingViolation);
  EXPECT_TRUE(fs::exists(file));
  ::close(fd);
  EXPECT_EQ(plat::deleteFileUnlessInUse(file.string()), 0u);
  EXPECT_EQ(plat::deleteFileUnlessInUse(file.string()), plat::err::kFileNotFound);
}

TEST(FileAttributes, HiddenAndSystemAreKeptWithTheFile) {
  fs::create_directories(plat::hostPath("C:\\A"));
  std::ofstream(plat::hostPath("C:\\A\\f.sys")) << "x";
  EXPECT_EQ(plat::fileAttributes("C:\\A\\f.sys"), plat::kAttributeNormal);
  EXPECT_EQ(plat::fileAttributes("C:\\A"), plat::kAttributeDirectory);
  ASSERT_TRUE(plat::setFileAttributes("C:\\A\\f.sys", plat::kAttributeSystem | plat::kAttributeReadOnly));
  EXPECT_EQ(plat::fileAttributes("C:\\A\\f.sys"), plat::kAttributeSystem | plat::kAttributeReadOnly);
  ASSERT_TRUE(plat::setFileAttributes("C:\\A\\f.sys", plat::kAttributeNormal));
  EXPECT_EQ(plat::fileAttributes("C:\\A\\f.sys"), plat::kAttributeNormal);
  fs::create_directory_symlink(plat::hostPath("C:\\A"), plat::hostPath("C:\\link"));
  EXPECT_EQ(plat::fileAttributes("C:\\link"), plat::kAttributeReparsePoint);
  EXPECT_EQ(plat::fileAttributes("C:\\missing"), plat::kInvalidFileAttributes);
}

TEST(VersionBlocks, AreReadFromAnyFile) {
  const fs::path file = plat::rootPath("lib.dll");
  std::ofstream(file, std::ios::binary) << "binary\0data" << plat::versionBlockText({"040904b0", "Library", "Product", "KORVAT Inc", "", ""})
                                        << "more" << plat::versionBlockText({"040704b0", "Bibliothek", "Produkt", "Other", "lib", ""});
  const auto blocks = plat::readVersionBlocks(file);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].translation, "040904b0");
  EXPECT_EQ(blocks[0].companyName, "KORVAT Inc");
  EXPECT_EQ(blocks[1].companyName, "Other");
  EXPECT_EQ(blocks[1].internalName, "lib");
  EXPECT_TRUE(plat::readVersionBlocks(plat::rootPath("missing")).empty());
}

// The file is read in pieces of 64 KiB: a block or stamp is found wherever
// it falls, across a piece's end too, and once.
TEST(VersionBlocks, AreFoundAcrossTheReadersPieces) {
  const std::string block = plat::versionBlockText({"040904b0", "Library", "Product", "Korvat", "lib", "lib.dll"});
  const std::string stamp = "@@KVTFILEVERSION@@1.2.3.4@@END@@";
  constexpr size_t kPiece = 64 * 1024;
  for (const size_t at : {size_t{0}, kPiece - block.size(), kPiece - 10, kPiece - 3, kPiece, 3 * kPiece - 20}) {
    const fs::path file = plat::rootPath("pieces.dll");
    std::string bytes(at, '@');  // marker-like bytes before it change nothing
    bytes += block + stamp + std::string(100, '\0');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const auto blocks = plat::readVersionBlocks(file);
    ASSERT_EQ(blocks.size(), 1u) << at;
    EXPECT_EQ(plat::versionBlockText(blocks[0]), block) << at;
    EXPECT_EQ(plat::readFileVersion(file), (plat::FileVersion{1, 2, 3, 4})) << at;
  }
  // A block whose end lies beyond the longest a block may be is none.
  const fs::path file = plat::rootPath("long.dll");
  std::ofstream(file, std::ios::binary) << "@@KVTVERSIONINFO@@040904b0|" << std::string(3000, 'x') << "|p|c|i|f@@END@@";
  EXPECT_TRUE(plat::readVersionBlocks(file).empty());
}

}  // namespace
