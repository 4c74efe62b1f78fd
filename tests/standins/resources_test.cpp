#include "standins/resources.h"

#include <gtest/gtest.h>

namespace kesto::standins {
namespace {

const unsigned char kSys[] = {1, 2, 3, 4};
const unsigned char kVxd[] = {5, 6};
const unsigned char kBitmap[] = {7};

const ResourceEntry kEntries[] = {
    {"BLOB", 1002, kSys, sizeof kSys},
    {"BLOB", 1003, kVxd, sizeof kVxd},
    {"BITMAP", 1007, kBitmap, sizeof kBitmap},
};
const ResourceModule kModule{kEntries, sizeof kEntries / sizeof kEntries[0]};

TEST(ResourcesTest, AResourceIsFoundByTypeAndId) {
  struct Case {
    const char* type;
    int id;
    const unsigned char* data;
    uint32_t size;
  };
  const Case cases[] = {
      {"BLOB", 1002, kSys, sizeof kSys},
      {"BLOB", 1003, kVxd, sizeof kVxd},
      {"BITMAP", 1007, kBitmap, sizeof kBitmap},
  };
  for (const Case& c : cases) {
    const ResourceEntry* found = findResource(kModule, c.id, c.type);
    ASSERT_NE(found, nullptr) << c.type << " " << c.id;
    EXPECT_EQ(sizeofResource(found), c.size);
    EXPECT_EQ(loadResource(found), c.data);
  }
}

TEST(ResourcesTest, AMissingResourceIsNullWithNoSizeAndNoBytes) {
  const struct {
    const char* type;
    int id;
  } cases[] = {{"BLOB", 1007}, {"BITMAP", 1002}, {"BLOB", 1004}};
  for (const auto& c : cases) {
    const ResourceEntry* found = findResource(kModule, c.id, c.type);
    EXPECT_EQ(found, nullptr) << c.type << " " << c.id;
    EXPECT_EQ(sizeofResource(found), 0u);
    EXPECT_EQ(loadResource(found), nullptr);
  }
  EXPECT_EQ(findResource(ResourceModule{nullptr, 0}, 1002, "BLOB"), nullptr);
}

}  // namespace
}  // namespace kesto::standins
