#include "standins/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "tests/platform/child_process.h"
#include "tests/platform/file_content.h"
#include "tests/platform/scoped_env.h"
#include "tests/support/temp_root.h"

namespace kesto::standins {
namespace {

const std::string kKey = "SOFTWARE\\Vantrel\\Parallel Port SPI Programmer";

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

class RegistryTest : public ::testing::Test {
 protected:
  test::TempRoot root;
};

TEST_F(RegistryTest, AKeyExistsOnceCreatedWithItsParents) {
  EXPECT_FALSE(RegistryKey::open(kKey));
  ASSERT_TRUE(RegistryKey::create(kKey));
  EXPECT_TRUE(RegistryKey::open(kKey));
  EXPECT_TRUE(RegistryKey::open("SOFTWARE\\Vantrel"));
  EXPECT_TRUE(RegistryKey::open("SOFTWARE"));
  EXPECT_TRUE(RegistryKey::open("software\\VANTREL\\parallel port spi programmer"));
  EXPECT_FALSE(RegistryKey::open("SOFTWARE\\Vantrel\\Parallel Port"));
  // Creating an existing key opens it, whatever it holds.
  ASSERT_TRUE(RegistryKey::open(kKey)->setDword("LastUsedPPort", 2));
  ASSERT_TRUE(RegistryKey::create(kKey));
  EXPECT_EQ(RegistryKey::open(kKey)->queryDword("LastUsedPPort"), 2u);
}

TEST_F(RegistryTest, InvalidKeyPathsAreRefused) {
  const std::string cases[] = {"",
                               "\\SOFTWARE",
                               "SOFTWARE\\",
                               "A\\\\B",
                               "\\",
                               std::string(kMaxKeyPart + 1, 'k'),
                               "A\\" + std::string(kMaxKeyPart + 1, 'k'),
                               std::string("A\0B", 3)};
  for (const std::string& path : cases) {
    EXPECT_FALSE(RegistryKey::create(path)) << path;
    EXPECT_FALSE(RegistryKey::open(path)) << path;
  }
  EXPECT_TRUE(RegistryKey::create(std::string(kMaxKeyPart, 'k')));
}

struct TypedValue {
  const char* what;
  RegType type;
  std::string bytes;
};

const TypedValue kValues[] = {
    {"REG_SZ with its zero", RegType::kSz, std::string("C:\\hex\\blink.hex\0", 17)},
    {"REG_SZ empty text", RegType::kSz, std::string("\0", 1)},
    {"REG_DWORD", RegType::kDword, std::string("\x03\x00\x00\x80", 4)},
    {"REG_BINARY float", RegType::kBinary, std::string("\x66\xE9\x6B\x41", 4)},
    {"REG_BINARY empty", RegType::kBinary, std::string()},
    {"REG_BINARY one byte", RegType::kBinary, std::string(1, '\0')},
    {"REG_BINARY large", RegType::kBinary, std::string(200000, '\xA5')},
};

const RegType kTypes[] = {RegType::kSz, RegType::kBinary, RegType::kDword};

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytesAndOtherTypesReadAsMissing) {
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key);
  for (const TypedValue& v : kValues) {
    ASSERT_TRUE(key->set(v.what, v.type, v.bytes.data(), v.bytes.size())) << v.what;
  }
  // Read back through a fresh open, as the dialog reads what an earlier run stored.
  const std::optional<RegistryKey> again = RegistryKey::open(kKey);
  ASSERT_TRUE(again);
  for (const TypedValue& v : kValues) {
    for (const RegType type : kTypes) {
      const std::optional<std::vector<uint8_t>> read = again->query(v.what, type);
      if (type == v.type) {
        EXPECT_EQ(read, bytesOf(v.bytes)) << v.what;
      } else {
        EXPECT_FALSE(read) << v.what << " asked as type " << static_cast<int>(type);
      }
    }
  }
}

TEST_F(RegistryTest, TextAndNumberHelpersMatchTheRawBytes) {
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setString("LastUsedHexFile", "/home/u/blink.hex"));
  ASSERT_TRUE(key->setDword("LastUsedPPort", 0x01020304));
  EXPECT_EQ(key->query("LastUsedHexFile", RegType::kSz),
            bytesOf(std::string("/home/u/blink.hex\0", 18)));
  EXPECT_EQ(key->queryString("LastUsedHexFile"), "/home/u/blink.hex");
  EXPECT_EQ(key->query("LastUsedPPort", RegType::kDword), bytesOf("\x04\x03\x02\x01"));
  EXPECT_EQ(key->queryDword("LastUsedPPort"), 0x01020304u);
  EXPECT_FALSE(key->queryString("LastUsedPPort"));
  EXPECT_FALSE(key->queryDword("LastUsedHexFile"));
  EXPECT_FALSE(key->queryDword("LastUsedClkFreq"));
  // A text with a zero inside reads up to the zero.
  ASSERT_TRUE(key->set("Cut", RegType::kSz, "ab\0cd", 6));
  EXPECT_EQ(key->queryString("Cut"), "ab");
}

TEST_F(RegistryTest, ASetReplacesTheValueWhateverItsTypeAndNamesIgnoreCase) {
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setDword("LastUsedClkFreq", 14));
  const float mhz = 14.7456f;
  ASSERT_TRUE(key->set("lastusedclkfreq", RegType::kBinary, &mhz, sizeof mhz));
  EXPECT_FALSE(key->queryDword("LastUsedClkFreq"));
  const std::optional<std::vector<uint8_t>> read = key->query("LASTUSEDCLKFREQ", RegType::kBinary);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), sizeof mhz);
  float back = 0;
  std::memcpy(&back, read->data(), sizeof back);
  EXPECT_EQ(back, mhz);
}

TEST_F(RegistryTest, BytesThatDoNotSuitTheirTypeAreRefused) {
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key);
  struct Case {
    const char* what;
    RegType type;
    std::string bytes;
  };
  const Case cases[] = {
      {"REG_DWORD of 3 bytes", RegType::kDword, "abc"},
      {"REG_DWORD of 5 bytes", RegType::kDword, "abcde"},
      {"REG_SZ without its zero", RegType::kSz, "abc"},
      {"REG_SZ of no bytes", RegType::kSz, ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(key->set("Value", c.type, c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_FALSE(key->query("Value", c.type)) << c.what;
  }
  EXPECT_FALSE(key->set("Value", RegType::kBinary, nullptr, 4));
  EXPECT_FALSE(key->setDword(std::string("Val\0ue", 6), 1));
  EXPECT_FALSE(key->setDword(std::string(kMaxValueName + 1, 'v'), 1));
  EXPECT_TRUE(key->setDword(std::string(kMaxValueName, 'v'), 1));
  EXPECT_TRUE(key->setDword("", 7)) << "the key's default value has the empty name";
  EXPECT_EQ(key->queryDword(""), 7u);
}

TEST_F(RegistryTest, ValuesWrittenByAnotherProcessAreSeen) {
  ASSERT_EQ(test::runInChild([] {
              const std::optional<RegistryKey> key = RegistryKey::create(kKey);
              return key && key->setDword("LastUsedPPort", 3) ? 0 : 1;
            }),
            0);
  const std::optional<RegistryKey> key = RegistryKey::open(kKey);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->queryDword("LastUsedPPort"), 3u);
}

TEST_F(RegistryTest, ConcurrentWritersFromManyProcessesLoseNoValue) {
  constexpr int kChildren = 4;
  constexpr int kWrites = 10;
  ASSERT_TRUE(RegistryKey::create(kKey));
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(test::startChild([i] {
      const std::optional<RegistryKey> key = RegistryKey::open(kKey);
      for (int n = 0; n < kWrites; ++n) {
        if (!key || !key->setDword("Child" + std::to_string(i) + "-" + std::to_string(n), n)) {
          return 1;
        }
      }
      return 0;
    }));
  }
  // Every child is waited for before any check can end the test and remove the folder.
  int failed = 0;
  for (const pid_t child : children) failed += test::waitChild(child) != 0;
  ASSERT_EQ(failed, 0);
  const std::optional<RegistryKey> key = RegistryKey::open(kKey);
  ASSERT_TRUE(key);
  for (int i = 0; i < kChildren; ++i) {
    for (int n = 0; n < kWrites; ++n) {
      EXPECT_EQ(key->queryDword("Child" + std::to_string(i) + "-" + std::to_string(n)),
                static_cast<uint32_t>(n));
    }
  }
}

TEST_F(RegistryTest, TheStoreFileIsPrivate) {
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key && key->setDword("LastUsedPPort", 1));
  struct stat st {};
  ASSERT_EQ(::lstat(root.file("registry").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct Damage {
  const char* what;
  std::string (*apply)(const std::string& good);
};

const Damage kDamages[] = {
    {"garbage", [](const std::string&) { return std::string(300, '\x01'); }},
    {"cut short", [](const std::string& good) { return good.substr(0, good.size() - 1); }},
    {"cut in half", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
    {"one byte changed",
     [](const std::string& good) {
       std::string bad = good;
       bad[bad.size() - 10] ^= 0x01;
       return bad;
     }},
    {"a byte too many", [](const std::string& good) { return good + '\0'; }},
};

TEST_F(RegistryTest, ADamagedFileReadsAsMissingAndTheNextWriteStartsAfresh) {
  {
    const std::optional<RegistryKey> key = RegistryKey::create(kKey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->setString("LastUsedHexFile", "blink.hex"));
    ASSERT_TRUE(key->setDword("LastUsedPPort", 2));
  }
  const std::string good = test::readFile(root.file("registry"));
  for (const Damage& damage : kDamages) {
    ASSERT_TRUE(test::writeFile(root.file("registry"), damage.apply(good)));
    EXPECT_FALSE(RegistryKey::open(kKey)) << damage.what;
    const std::optional<RegistryKey> key = RegistryKey::create(kKey);
    ASSERT_TRUE(key) << damage.what;
    EXPECT_FALSE(key->queryString("LastUsedHexFile")) << damage.what;
    EXPECT_FALSE(key->queryDword("LastUsedPPort")) << damage.what;
    ASSERT_TRUE(key->setDword("LastUsedPPort", 3)) << damage.what;
    EXPECT_EQ(RegistryKey::open(kKey)->queryDword("LastUsedPPort"), 3u) << damage.what;
  }
}

TEST_F(RegistryTest, AValueReadAfterTheFileWasDamagedIsMissing) {
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setDword("LastUsedPPort", 2));
  ASSERT_TRUE(test::writeFile(root.file("registry"), "damaged"));
  EXPECT_FALSE(key->queryDword("LastUsedPPort"));
  // A set on the key makes it again.
  ASSERT_TRUE(key->setDword("LastUsedPPort", 1));
  EXPECT_EQ(key->queryDword("LastUsedPPort"), 1u);
}

// The writer's versions: version k is a REG_BINARY of a size and a filling of its own.
std::string version(int k) {
  return std::string(1000 + 97 * (k % 50), static_cast<char>(k % 50));
}

bool isSomeVersion(const std::vector<uint8_t>& data) {
  if (data.empty()) return false;
  const int k = data[0];
  return k < 50 && data.size() == version(k).size() &&
         std::all_of(data.begin(), data.end(), [k](uint8_t b) { return b == k; });
}

TEST_F(RegistryTest, AWriterKilledMidWriteLeavesACompleteVersion) {
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->set("Data", RegType::kBinary, version(0).data(), version(0).size()));
  const uint64_t end = platform::monotonicNs() + 1500000000u;
  int kills = 0;
  while (platform::monotonicNs() < end) {
    const pid_t writer = test::startChild([&] {
      for (int k = 1;; ++k)
        key->set("Data", RegType::kBinary, version(k).data(), version(k).size());
      return 0;
    });
    ASSERT_GT(writer, 0);
    ::usleep(static_cast<useconds_t>(100 + (kills * 389) % 1900));
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    EXPECT_EQ(test::waitChild(writer), -1);
    ++kills;
    const std::optional<RegistryKey> now = RegistryKey::open(kKey);
    ASSERT_TRUE(now) << "after kill " << kills;
    const std::optional<std::vector<uint8_t>> data = now->query("Data", RegType::kBinary);
    ASSERT_TRUE(data) << "after kill " << kills;
    ASSERT_TRUE(isSomeVersion(*data)) << "after kill " << kills;
  }
  EXPECT_GT(kills, 0);
}

TEST_F(RegistryTest, APlantedLinkInPlaceOfTheFileIsNotFollowed) {
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key && key->setDword("LastUsedPPort", 2));
  // Behind the link lies a sound registry, so following it would show.
  const std::string elsewhere = root.file("elsewhere");
  {
    test::ScopedEnv other("KESTO_ROOT", elsewhere.c_str());
    ASSERT_TRUE(RegistryKey::create(kKey)->setDword("LastUsedPPort", 3));
  }
  const std::string target = elsewhere + "/registry";
  const std::string before = test::readFile(target);
  ASSERT_EQ(::unlink(root.file("registry").c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), root.file("registry").c_str()), 0);
  EXPECT_FALSE(RegistryKey::open(kKey));
  EXPECT_FALSE(RegistryKey::create(kKey));
  EXPECT_FALSE(key->queryDword("LastUsedPPort"));
  EXPECT_FALSE(key->setDword("LastUsedPPort", 4));
  EXPECT_EQ(test::readFile(target), before);
}

TEST_F(RegistryTest, AFileOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
  const std::optional<RegistryKey> key = RegistryKey::create(kKey);
  ASSERT_TRUE(key && key->setDword("LastUsedPPort", 2));
  const std::string before = test::readFile(root.file("registry"));
  ASSERT_EQ(::chown(root.file("registry").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(RegistryKey::open(kKey));
  EXPECT_FALSE(key->setDword("LastUsedPPort", 3));
  EXPECT_EQ(test::readFile(root.file("registry")), before);
}

}  // namespace
}  // namespace kesto::standins
