// The "Material" option -> material row rule, and the material rows that
// other behaviour depends on.
#include <gtest/gtest.h>

#include "framework/debris/debris.h"

namespace {

// Options from 2 up map to row option - 2, so 11 gives row 9, while 12 would give 10 and is held
// at 9. Only 0 yields -1; a negative option such as -3 lands on row 0 instead.
TEST(DebrisMaterialRow, OptionIndexToRow) {
  struct Case {
    long option;
    int autoMaterial;
    int row;
    const char* what;
  };
  const Case cases[] = {
      {0, 9, -1, "None: no debris"},
      {1, 9, 9, "Auto takes the effect's automatic material"},
      {1, 0, 0, "Auto with another automatic material"},
      {2, 9, 0, "Fragment"},
      {11, 9, 9, "Digital"},
      {12, 9, 9, "beyond the last label: clamped to the last row"},
      {-3, 9, 0, "below the first label: clamped to row 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(qor::DebrisMaterialRow(c.option, c.autoMaterial), c.row) << c.what;
}

// Rows are checked by fixed index, so reordering the table breaks these expectations.
TEST(DebrisMaterials, RowsBehaveAsLabelled) {
  const auto& m = qor::kDebrisMaterials;
  for (int row = 0; row < qor::kDebrisMaterialCount; ++row) {
    EXPECT_GT(m[row].mTau, 0.f) << row;
    EXPECT_GT(m[row].mLife, 0.f) << row;
    // Strictly less: equal bounds fail too.
    EXPECT_LT(m[row].mSizeMin, m[row].mSizeMax) << row;
  }
  EXPECT_EQ(m[6].mCollide, 0.f) << "Light never collides";
  EXPECT_LT(m[5].mG, 0.f) << "Gas Fire rises";
  EXPECT_GT(m[3].mDrip, 0.f) << "Water drips";
  EXPECT_GT(m[4].mDrip, 0.f) << "Viscous drips";
  EXPECT_EQ(m[3].mShape, 3);
  EXPECT_EQ(m[4].mShape, 3);
  EXPECT_GT(m[9].mQuant, 0.5f) << "Digital snaps to its grid";
  // Rows 3 and 4 share shape 3, so every later row sits one below its index: row 9 has shape 8.
  for (int row = 0; row < qor::kDebrisMaterialCount; ++row) EXPECT_EQ(m[row].mShape, row < 4 ? row : row - 1);
}

}  // namespace
