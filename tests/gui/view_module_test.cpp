// Finding and opening the dialog's view module: the paths looked at, the reasons when
// none opens, the one kept once opened, and the version its entry answers to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kesto/dialog/view_module_loader.h"
#include "platform/loadable_module.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

namespace fs = std::filesystem;

TEST(ViewModule, IsLookedForBesideTheObjectHoldingTheAnchorThenInTheInstalledFolder) {
  const fs::path program = fs::read_symlink("/proc/self/exe");
  const std::vector<std::string> here =
      dialog::viewModulePaths(reinterpret_cast<const void*>(&dialog::viewModulePaths));
  ASSERT_EQ(here.size(), 2u);
  EXPECT_EQ(here[0], (program.parent_path() / "kesto" / "kesto-dialog-wx.so").string());
  const fs::path installed = here[1];
  EXPECT_TRUE(installed.is_absolute()) << installed;
  EXPECT_EQ(installed.filename(), fs::path(KESTO_VIEW_MODULE).filename());
  EXPECT_EQ(installed.parent_path().filename(), "kesto");

  // An anchor in the C library: its folder.
  const std::vector<std::string> inLibc =
      dialog::viewModulePaths(reinterpret_cast<const void*>(&getpid));
  ASSERT_FALSE(inLibc.empty());
  EXPECT_TRUE(fs::exists(fs::path(inLibc[0]).parent_path().parent_path() / "libc.so.6"))
      << inLibc[0];
  EXPECT_EQ(inLibc.back(), installed);
}

TEST(ViewModule, EntryHandsItsTableOnlyToItsOwnVersion) {
  std::string failure;
  void* entry = platform::moduleSymbol(KESTO_VIEW_MODULE, dialog::kViewModuleEntry, failure);
  ASSERT_NE(entry, nullptr) << failure;
  const auto table = reinterpret_cast<dialog::ViewModuleEntry>(entry);
  EXPECT_NE(table(KESTO_VERSION), nullptr);
  EXPECT_EQ(table("0.9.0"), nullptr);
  EXPECT_EQ(table(""), nullptr);
}

TEST(ViewModule, OpensTheFirstPathThatHoldsOneAndKeepsIt) {
  const TempRoot root;
  const std::string missing = root.file("kesto-dialog-wx.so");
  const std::string notAModule = root.file("not-a-module.so");
  std::ofstream(notAModule) << "text\n";
  std::string reason;
  EXPECT_EQ(dialog::openViewModule({missing, notAModule, KESTO_OTHER_VERSION_MODULE}, reason),
            nullptr);
  EXPECT_EQ(reason.find(missing + ": cannot open shared object file"), 0u) << reason;
  EXPECT_NE(reason.find("; " + notAModule + ": "), std::string::npos) << reason;
  EXPECT_NE(reason.find("; " KESTO_OTHER_VERSION_MODULE
                        ": built for another version of the library than " KESTO_VERSION),
            std::string::npos)
      << reason;

  const dialog::ViewModule* module =
      dialog::openViewModule({missing, KESTO_OTHER_VERSION_MODULE, KESTO_VIEW_MODULE}, reason);
  ASSERT_NE(module, nullptr) << reason;
  EXPECT_EQ(dialog::openViewModule({missing}, reason), module);
}

// A module cut short is found damaged before the loader maps it, which would kill the
// process with SIGBUS at the first touch of the missing part.
TEST(ViewModule, AModuleCutShortIsDamagedAndNeverOpened) {
  const TempRoot root;
  const std::string cut = root.file("kesto-dialog-wx.so");
  std::ifstream whole(KESTO_VIEW_MODULE, std::ios::binary);
  std::string head(100000, '\0');
  whole.read(head.data(), static_cast<std::streamsize>(head.size()));
  std::ofstream(cut, std::ios::binary) << head;
  EXPECT_EQ(platform::moduleDamage(KESTO_VIEW_MODULE), "");
  EXPECT_EQ(platform::moduleDamage(cut), "a loadable segment lies past its end (cut short?)");
  std::string reason;
  bool damaged = false;
  EXPECT_EQ(dialog::openViewModule({cut}, reason, &damaged), nullptr);
  EXPECT_TRUE(damaged);
  EXPECT_EQ(reason, cut + ": a loadable segment lies past its end (cut short?)");
}

}  // namespace
}  // namespace kesto::test
