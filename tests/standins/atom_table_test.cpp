#include "standins/atom_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/stores.h"
#include "tests/platform/child_process.h"
#include "tests/platform/file_content.h"
#include "tests/platform/scoped_env.h"
#include "tests/support/temp_root.h"

namespace kesto::standins {
namespace {

const std::string kName = "Vantrel parallel port utility DLL";

class AtomTableTest : public ::testing::Test {
 protected:
  test::TempRoot root;
};

TEST_F(AtomTableTest, AddedNameIsFoundWithAStringAtom) {
  EXPECT_EQ(AtomTable::findAtom(kName), 0);
  const Atom atom = AtomTable::addAtom(kName);
  EXPECT_GE(atom, kFirstAtom);
  EXPECT_EQ(AtomTable::findAtom(kName), atom);
  EXPECT_EQ(AtomTable::findAtom("another name"), 0);
}

TEST_F(AtomTableTest, NamesCompareWithoutRegardToAsciiCase) {
  const Atom atom = AtomTable::addAtom(kName);
  EXPECT_EQ(AtomTable::findAtom("VANTREL PARALLEL PORT UTILITY DLL"), atom);
  // Adding in other case adds a reference to the same atom: two deletes to remove it.
  EXPECT_EQ(AtomTable::addAtom("vantrel parallel port utility dll"), atom);
  EXPECT_TRUE(AtomTable::deleteAtom(atom));
  EXPECT_EQ(AtomTable::findAtom(kName), atom);
  EXPECT_TRUE(AtomTable::deleteAtom(atom));
  EXPECT_EQ(AtomTable::findAtom(kName), 0);
  // Only ASCII letters fold; other bytes compare exactly.
  AtomTable::addAtom("\xC3\xA9");                 // é
  EXPECT_EQ(AtomTable::findAtom("\xC3\x89"), 0);  // É
}

TEST_F(AtomTableTest, EachAddIsOneReferenceAndTheLastDeleteRemovesTheEntry) {
  const Atom atom = AtomTable::addAtom(kName);
  EXPECT_EQ(AtomTable::addAtom(kName), atom);
  EXPECT_EQ(AtomTable::addAtom(kName), atom);
  for (int left = 2; left >= 0; --left) {
    EXPECT_TRUE(AtomTable::deleteAtom(atom));
    EXPECT_EQ(AtomTable::findAtom(kName), left > 0 ? atom : 0) << left << " references left";
  }
  EXPECT_FALSE(AtomTable::deleteAtom(atom));
}

TEST_F(AtomTableTest, NamesGetTheirOwnAtomsAndAFreedHandleIsReused) {
  const Atom a = AtomTable::addAtom("a");
  const Atom b = AtomTable::addAtom("b");
  const Atom c = AtomTable::addAtom("c");
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_NE(a, c);
  ASSERT_TRUE(AtomTable::deleteAtom(b));
  EXPECT_EQ(AtomTable::findAtom("a"), a);
  EXPECT_EQ(AtomTable::findAtom("c"), c);
  EXPECT_EQ(AtomTable::addAtom("d"), b);
}

TEST_F(AtomTableTest, InvalidNamesAreRefused) {
  const std::string cases[] = {"", std::string(kMaxAtomName + 1, 'x'), std::string("a\0b", 3)};
  for (const std::string& name : cases) {
    EXPECT_EQ(AtomTable::addAtom(name), 0) << name.size() << " bytes";
    EXPECT_EQ(AtomTable::findAtom(name), 0) << name.size() << " bytes";
  }
  const std::string longest(kMaxAtomName, 'x');
  const Atom atom = AtomTable::addAtom(longest);
  EXPECT_NE(atom, 0);
  EXPECT_EQ(AtomTable::findAtom(longest), atom);
}

TEST_F(AtomTableTest, DeletingWhatIsNotThereFails) {
  const Atom atom = AtomTable::addAtom(kName);
  for (const Atom other : {Atom{0}, Atom{kFirstAtom - 1}, Atom(atom + 1)}) {
    EXPECT_FALSE(AtomTable::deleteAtom(other)) << other;
  }
  EXPECT_EQ(AtomTable::findAtom(kName), atom);
}

TEST_F(AtomTableTest, TheTableIsSharedWithOtherProcessesAndOutlivesThem) {
  const Atom mine = AtomTable::addAtom(kName);
  ASSERT_NE(mine, 0);
  // The child sees our atom, adds a reference of its own and a name of its own, and ends.
  const int seen = test::runInChild([&] {
    if (AtomTable::findAtom(kName) != mine) return 1;
    if (AtomTable::addAtom(kName) != mine) return 2;
    return AtomTable::addAtom("child's own") != 0 ? 0 : 3;
  });
  ASSERT_EQ(seen, 0);
  EXPECT_NE(AtomTable::findAtom("child's own"), 0);
  EXPECT_TRUE(AtomTable::deleteAtom(mine));
  EXPECT_EQ(AtomTable::findAtom(kName), mine) << "the child's reference outlives the child";
  EXPECT_TRUE(AtomTable::deleteAtom(mine));
  EXPECT_EQ(AtomTable::findAtom(kName), 0);
}

TEST_F(AtomTableTest, ConcurrentAddsFromManyProcessesAreAllCounted) {
  constexpr int kChildren = 4;
  constexpr int kAdds = 50;
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(test::startChild([i] {
      for (int n = 0; n < kAdds; ++n) {
        if (AtomTable::addAtom(kName) == 0) return 1;
      }
      return AtomTable::addAtom("child " + std::to_string(i)) != 0 ? 0 : 1;
    }));
  }
  // Every child is waited for before any check can end the test and remove the folder.
  int failed = 0;
  for (const pid_t child : children) failed += test::waitChild(child) != 0;
  ASSERT_EQ(failed, 0);
  for (int i = 0; i < kChildren; ++i) {
    EXPECT_NE(AtomTable::findAtom("child " + std::to_string(i)), 0) << i;
  }
  const Atom atom = AtomTable::findAtom(kName);
  ASSERT_NE(atom, 0);
  for (int n = 1; n < kChildren * kAdds; ++n) ASSERT_TRUE(AtomTable::deleteAtom(atom)) << n;
  EXPECT_EQ(AtomTable::findAtom(kName), atom);
  EXPECT_TRUE(AtomTable::deleteAtom(atom));
  EXPECT_EQ(AtomTable::findAtom(kName), 0);
}

TEST_F(AtomTableTest, TheStoreFileIsPrivate) {
  ASSERT_NE(AtomTable::addAtom(kName), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(root.file("atoms").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct Damage {
  const char* what;
  std::string (*apply)(const std::string& good);
};

const Damage kDamages[] = {
    {"garbage", [](const std::string&) { return std::string("not an atom table at all"); }},
    {"cut short", [](const std::string& good) { return good.substr(0, good.size() - 5); }},
    {"one byte changed",
     [](const std::string& good) {
       std::string bad = good;
       bad[bad.size() / 2] ^= 0x20;
       return bad;
     }},
    {"a byte too many", [](const std::string& good) { return good + "x"; }},
    {"magic only", [](const std::string& good) { return good.substr(0, 14); }},
};

TEST_F(AtomTableTest, ADamagedFileReadsAsEmptyAndIsRewrittenSound) {
  AtomTable::addAtom("a");
  AtomTable::addAtom(kName);
  const std::string good = test::readFile(root.file("atoms"));
  ASSERT_FALSE(good.empty());
  for (const Damage& damage : kDamages) {
    ASSERT_TRUE(test::writeFile(root.file("atoms"), damage.apply(good)));
    EXPECT_EQ(AtomTable::findAtom(kName), 0) << damage.what;
    EXPECT_FALSE(AtomTable::deleteAtom(kFirstAtom)) << damage.what;
    const Atom atom = AtomTable::addAtom(kName);
    EXPECT_EQ(atom, kFirstAtom) << damage.what;
    EXPECT_EQ(AtomTable::findAtom(kName), atom) << damage.what;
    EXPECT_EQ(AtomTable::findAtom("a"), 0) << damage.what;
  }
}

TEST_F(AtomTableTest, APlantedLinkInPlaceOfTheFileIsNotFollowed) {
  // Behind the link lies a sound atom table, so following it would show.
  const std::string elsewhere = root.file("elsewhere");
  {
    test::ScopedEnv other("KESTO_ROOT", elsewhere.c_str());
    ASSERT_NE(AtomTable::addAtom(kName), 0);
  }
  const std::string target = elsewhere + "/atoms";
  const std::string before = test::readFile(target);
  ASSERT_EQ(::symlink(target.c_str(), root.file("atoms").c_str()), 0);
  EXPECT_EQ(AtomTable::findAtom(kName), 0);
  EXPECT_EQ(AtomTable::addAtom(kName), 0);
  EXPECT_FALSE(AtomTable::deleteAtom(kFirstAtom));
  EXPECT_EQ(test::readFile(target), before);
  struct stat st {};
  ASSERT_EQ(::lstat(root.file("atoms").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace kesto::standins
