// Message boxes, the headless dialog model, top-level window classes, and
// the small file and registry stand-ins of the installation tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/dialog.h"
#include "plat/fileattributes.h"
#include "plat/filelock.h"
#include "plat/msgbox.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/versionblock.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::ui;
namespace reg = plat::reg;

TEST(MessageBoxes, TakeTheScriptedAnswerOrTheFirstButtonAndAreJournaled) {
  ui::setScript({"answer no", "click 5", "answer cancel"});
  EXPECT_EQ(ui::messageBox("Owner", "Sure?", "Title", ui::kMbYesNo | ui::kMbIconQuestion), ui::kIdNo);
  // The next action is no answer: the first button, the action stays.
  EXPECT_EQ(ui::messageBox("", "Again?", "Title", ui::kMbYesNo), ui::kIdYes);
  EXPECT_EQ(ui::nextAction(), "click 5");
  EXPECT_EQ(ui::messageBox("", "Go on?", "Title", ui::kMbOkCancel), ui::kIdCancel);
  EXPECT_EQ(ui::messageBox("", "Done.", "Title", ui::kMbOk), ui::kIdOk);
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
  ui::setScript({"click 10", "click 11", "click 20", "type 30 abcdef", "bogus", "click 1", "click 10"});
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
  std::ofstream(file, std::ios::binary) << "binary\0data" << plat::versionBlockText({"040904b0", "Library", "Product", "KORVAT Inc", ""})
                                        << "more" << plat::versionBlockText({"040704b0", "Bibliothek", "Produkt", "Other", "lib"});
  const auto blocks = plat::readVersionBlocks(file);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].translation, "040904b0");
  EXPECT_EQ(blocks[0].companyName, "KORVAT Inc");
  EXPECT_EQ(blocks[1].companyName, "Other");
  EXPECT_EQ(blocks[1].internalName, "lib");
  EXPECT_TRUE(plat::readVersionBlocks(plat::rootPath("missing")).empty());
}

}  // namespace
