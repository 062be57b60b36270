// The water pool as pure functions of the pages: wave step, smoothing, rendering, sources,
// keys and the mouse, on an NWater object that has no window.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "apps/nwater/nwater.h"
#include "apps/nwater/water_pool.h"

using namespace water;

namespace {

// Slow, obviously right forms of the step and the smoothing, in 64 bits and wrapped back.
void ReferencePropagate(const std::vector<int32_t>& cur, std::vector<int32_t>& other, int damping) {
  const int s = damping & 31;
  for (int y = 1; y < kHeight - 1; ++y)
    for (int x = 1; x < kWidth - 1; ++x) {
      const int i = y * kWidth + x;
      const int64_t sum = int64_t{cur[i + 256]} + cur[i - 256] + cur[i + 1] + cur[i - 1];
      const int32_t half = static_cast<int32_t>(static_cast<uint32_t>(sum)) >> 1;
      const int32_t v =
          static_cast<int32_t>(static_cast<uint32_t>(half) - static_cast<uint32_t>(other[i]));
      other[i] = static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(v >> s));
    }
}

std::vector<int32_t> RandomPage(unsigned seed, int32_t spread) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> dist(-spread, spread);
  std::vector<int32_t> page(kCells, 0);
  for (int y = 1; y < kHeight - 1; ++y)
    for (int x = 1; x < kWidth - 1; ++x) page[static_cast<size_t>(y * kWidth + x)] = dist(gen);
  return page;
}

bool BorderIsZero(const int32_t* page) {
  for (int x = 0; x < kWidth; ++x)
    if (page[x] || page[(kHeight - 1) * kWidth + x]) return false;
  for (int y = 0; y < kHeight; ++y)
    if (page[y * kWidth] || page[y * kWidth + kWidth - 1]) return false;
  return true;
}

TEST(WaterStep, MatchesTheReferenceForEveryDampingShift) {
  for (int damping : {4, 1, 0, -1, 33}) {
    const auto cur = RandomPage(1, 5000);
    auto other = RandomPage(2, 5000);
    auto expected = other;
    ReferencePropagate(cur, expected, damping);
    Propagate(cur.data(), other.data(), damping);
    EXPECT_EQ(other, expected) << "damping " << damping;
    EXPECT_TRUE(BorderIsZero(other.data()));
  }
  // Huge heights wrap instead of overflowing.
  auto cur = RandomPage(3, INT_MAX);
  auto other = RandomPage(4, INT_MAX);
  auto expected = other;
  ReferencePropagate(cur, expected, 4);
  Propagate(cur.data(), other.data(), 4);
  EXPECT_EQ(other, expected);
}

TEST(WaterStep, SmoothingAveragesTheNeighboursInOtherWithTheCell) {
  auto cur = RandomPage(5, 3000);
  const auto other = RandomPage(6, 3000);
  auto expected = cur;
  for (int y = 1; y < kHeight - 1; ++y)
    for (int x = 1; x < kWidth - 1; ++x) {
      const int i = y * kWidth + x;
      int64_t sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx || dy) sum += other[static_cast<size_t>(i + dy * kWidth + dx)];
      expected[static_cast<size_t>(i)] =
          static_cast<int32_t>(((sum >> 3) + cur[static_cast<size_t>(i)]) >> 1);
    }
  Smooth(cur.data(), other.data());
  EXPECT_EQ(cur, expected);
}

// A texture of three stacked copies whose texels tell where they came from.
struct Pictures {
  std::vector<uint8_t> texture = std::vector<uint8_t>(static_cast<size_t>(kCells) * 3);
  std::vector<uint8_t> frame = std::vector<uint8_t>(kCells, 0xEE);
  Pictures() {
    for (size_t i = 0; i < texture.size(); ++i)
      texture[i] = static_cast<uint8_t>((i * 31) ^ (i >> 8));
  }
  const uint8_t* Middle() const { return texture.data() + kCells; }
};

TEST(WaterRender, FlatSurfaceShowsThePictureAndLeavesTheBorder) {
  Pictures p;
  std::vector<int32_t> flat(kCells, 0);
  RenderPlain(flat.data(), p.Middle(), p.frame.data());
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int i = y * kWidth + x;
      const bool border = x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1;
      wrong += p.frame[static_cast<size_t>(i)] != (border ? 0xEE : p.Middle()[i]);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(WaterRender, SlopesDisplaceTheLookupAndHugeSlopesStayInsideTheCopies) {
  Pictures p;
  std::vector<int32_t> page(kCells, 0);
  const int i = 100 * kWidth + 100;
  page[i] = 80;  // dx = (80 - 0) >> 3 = 10, dy = 10
  RenderPlain(page.data(), p.Middle(), p.frame.data());
  EXPECT_EQ(p.frame[i], p.Middle()[i + 10 * kWidth + 10]);
  EXPECT_EQ(p.frame[i - 1], p.Middle()[i - 1 + ((0 - 80) >> 3)])
      << "the left neighbour sees the slope in x";
  // Steeper than a picture height but still inside the copies: taken as it is, from the
  // copy below.
  const int steep = 10 * kWidth + 20;
  page[steep] = 2000;  // dx = dy = 250
  RenderPlain(page.data(), p.Middle(), p.frame.data());
  EXPECT_EQ(p.frame[steep], p.Middle()[steep + 250 * kWidth + 250]);
  page[steep] = 0;
  const int low = 190 * kWidth + 30;  // reaches the lower part of the third copy
  page[low] = 1200;                   // dx = dy = 150
  RenderPlain(page.data(), p.Middle(), p.frame.data());
  EXPECT_EQ(p.frame[low], p.Middle()[low + 150 * kWidth + 150]);
  page[low] = 0;

  // Extreme heights: the lookup is held at dx +-255, dy +-199 (ASan checks the bounds).
  for (int32_t h : {INT_MAX, INT_MIN, 1 << 30, -(1 << 30)}) {
    const int32_t opposite = h == INT_MIN ? INT_MAX : -h;
    for (int k = 0; k < kCells; ++k) page[k] = ((k / kWidth + k) & 1) ? h : opposite;
    RenderPlain(page.data(), p.Middle(), p.frame.data());
    RenderShaded(page.data(), p.Middle(), p.frame.data(), 1);
    RenderShaded(page.data(), p.Middle(), p.frame.data(), 40);
  }
  std::fill(page.begin(), page.end(), 0);
  page[257] = INT_MAX;  // top-left interior cell, pulled as far down-right as allowed
  RenderPlain(page.data(), p.Middle(), p.frame.data());
  EXPECT_EQ(p.frame[257], p.Middle()[257 + 199 * kWidth + 255]);
  page[257] = INT_MIN + 8;
  RenderPlain(page.data(), p.Middle(), p.frame.data());
  EXPECT_EQ(p.frame[257], p.Middle()[257 - 199 * kWidth - 255]);
}

// The forms for wide vectors (where the processor has them) and the others give the same
// pages and pictures, for ordinary and for absurd heights.
TEST(WaterStep, WideAndNarrowFormsAgree) {
  for (int32_t spread : {3000, INT_MAX}) {
    const auto cur = RandomPage(7, spread);
    const auto start = RandomPage(8, spread);
    // Narrow, 256-bit and (where the processor has them) 512-bit forms.
    std::vector<int32_t> other[3] = {start, start, start};
    Pictures plain[3], shaded[3];
    for (int form = 0; form < 3; ++form) {
      AllowWideLoops(form != 0);
      AllowWidestLoops(form == 2);
      Propagate(cur.data(), other[form].data(), 4);
      RenderPlain(cur.data(), plain[form].Middle(), plain[form].frame.data());
      RenderShaded(cur.data(), shaded[form].Middle(), shaded[form].frame.data(), 2);
    }
    for (int form = 1; form < 3; ++form) {
      EXPECT_EQ(other[form], other[0]) << spread << " form " << form;
      EXPECT_EQ(plain[form].frame, plain[0].frame) << spread << " form " << form;
      EXPECT_EQ(shaded[form].frame, shaded[0].frame) << spread << " form " << form;
    }
  }
  AllowWideLoops(true);
  AllowWidestLoops(true);
}

// The wide tick works a row ahead (the next row's offsets while fetching this row's texels)
// and switches per row to a checked fetch where a lookup could leave the copies. On surfaces
// that mix gentle rows with steep ones (the first and last interior rows among them) its pages
// and pictures equal the narrow form's, for every shading and every damping shift.
TEST(WaterStep, WideTickMatchesTheNarrowOne) {
  std::vector<std::vector<int32_t>> surfaces = {RandomPage(21, 3000), RandomPage(22, INT_MAX)};
  auto spiked = RandomPage(23, 400);
  for (int y : {1, 2, 100, 197, 198})
    for (int x : {1, 17, 128, 254})
      spiked[static_cast<size_t>(y * kWidth + x)] = (x & 1) ? INT_MAX : INT_MIN;
  spiked[150 * kWidth + 40] = 1900;  // steeper than a picture height, still inside the copies
  surfaces.push_back(spiked);
  const auto start = RandomPage(24, 5000);
  for (size_t k = 0; k < surfaces.size(); ++k)
    for (int32_t shading : {0, 1, 2, 9, 34})
      for (int32_t damping = -1; damping <= 33; ++damping) {
        if (shading != 1 && damping % 8 != 4) continue;  // every shift once, each shading a few
        SCOPED_TRACE(testing::Message()
                     << "surface " << k << " shading " << shading << " damping " << damping);
        // Narrow, 256-bit and (where the processor has them) 512-bit forms.
        std::vector<int32_t> other[3] = {start, start, start};
        Pictures p[3];
        for (int form = 0; form < 3; ++form) {
          AllowWideLoops(form != 0);
          AllowWidestLoops(form == 2);
          RenderAndPropagate(surfaces[k].data(), other[form].data(), damping, p[form].Middle(),
                             p[form].frame.data(), shading);
        }
        for (int form = 1; form < 3; ++form) {
          ASSERT_EQ(other[form], other[0]) << "form " << form;
          ASSERT_EQ(p[form].frame, p[0].frame) << "form " << form;
        }
      }
  AllowWideLoops(true);
  AllowWidestLoops(true);
}

// The widest forms walk a page in groups that follow its 64-byte alignment, so a page that
// starts elsewhere is covered by groups reaching into the rows beside each row. Pages at every
// kind of start (cur and other apart) give the narrow form's pages and pictures, with steep
// cells at the row ends, where the edge groups are.
TEST(WaterStep, PagesAtAnyAlignmentGiveTheSameTick) {
  auto surface = RandomPage(31, 3000);
  for (int y : {1, 2, 99, 197, 198})
    for (int x : {1, 2, 14, 15, 16, 17, 240, 241, 253, 254})
      surface[static_cast<size_t>(y * kWidth + x)] = (x & 1) ? 90000 : -90000;
  const auto start = RandomPage(32, 5000);
  // Room to place a page at any cell of a 64-byte line.
  auto placed = [](std::vector<int32_t>& buffer, int skew) {
    buffer.assign(static_cast<size_t>(kCells) + 32, 0);
    const auto address = reinterpret_cast<uintptr_t>(buffer.data());
    return buffer.data() + ((64 - address % 64) % 64) / sizeof(int32_t) + skew;
  };
  for (int skew : {0, 1, 6, 15})
    for (int32_t shading : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "skew " << skew << " shading " << shading);
      std::vector<int32_t> curBuffer[2], otherBuffer[2], stepped[2];
      Pictures p[2], rendered[2];
      for (int wide = 0; wide < 2; ++wide) {
        AllowWideLoops(wide != 0);
        int32_t* cur = placed(curBuffer[wide], skew);
        int32_t* other = placed(otherBuffer[wide], (skew + 5) % 16);
        std::copy(surface.begin(), surface.end(), cur);
        std::copy(start.begin(), start.end(), other);
        RenderAndPropagate(cur, other, 4, p[wide].Middle(), p[wide].frame.data(), shading);
        if (shading)
          RenderShaded(cur, rendered[wide].Middle(), rendered[wide].frame.data(), shading);
        else
          RenderPlain(cur, rendered[wide].Middle(), rendered[wide].frame.data());
        stepped[wide].assign(other, other + kCells);
      }
      ASSERT_EQ(stepped[1], stepped[0]);
      ASSERT_EQ(p[1].frame, p[0].frame);
      ASSERT_EQ(rendered[1].frame, rendered[0].frame);
    }
  AllowWideLoops(true);
}

// The tick's single sweep gives the pages and pictures of rendering and then stepping, in
// both forms, plain and shaded (shift counts taken modulo 32), for ordinary and absurd heights.
TEST(WaterStep, OneSweepTickMatchesRenderThenPropagate) {
  for (int wide = 0; wide < 2; ++wide) {
    AllowWideLoops(wide != 0);
    for (int32_t spread : {3000, INT_MAX})
      for (int32_t shading : {0, 1, 3, 34})
        for (int32_t damping : {4, 0, 33}) {
          SCOPED_TRACE(testing::Message() << "wide " << wide << " spread " << spread << " shading "
                                          << shading << " damping " << damping);
          const auto cur = RandomPage(11, spread);
          const auto start = RandomPage(12, spread);
          std::vector<int32_t> separate = start, fused = start;
          Pictures a, b;
          if (shading)
            RenderShaded(cur.data(), a.Middle(), a.frame.data(), shading);
          else
            RenderPlain(cur.data(), a.Middle(), a.frame.data());
          Propagate(cur.data(), separate.data(), damping);
          RenderAndPropagate(cur.data(), fused.data(), damping, b.Middle(), b.frame.data(),
                             shading);
          ASSERT_EQ(fused, separate);
          ASSERT_EQ(b.frame, a.frame);
          ASSERT_TRUE(BorderIsZero(fused.data()));
        }
  }
  AllowWideLoops(true);
}

TEST(WaterRender, ShadingSubtractsTheSlopeFromTheIndexAndClamps) {
  Pictures p;
  std::vector<int32_t> page(kCells, 0);
  const int i = 50 * kWidth + 50;
  page[i] = 16;  // dx = dy = 2, d = 16
  struct Case {
    int shading;
    int expected;
  };
  const int t = p.Middle()[i + 2 * kWidth + 2];
  for (Case c : {Case{1, std::clamp(t - 16, 0, 255)}, Case{3, std::clamp(t - 4, 0, 255)},
                 Case{33, std::clamp(t - 16, 0, 255)}}) {
    RenderShaded(page.data(), p.Middle(), p.frame.data(), c.shading);
    EXPECT_EQ(p.frame[i], c.expected) << "shading " << c.shading;
  }
  page[i] = -100000;  // lightens past white: held at 255
  RenderShaded(page.data(), p.Middle(), p.frame.data(), 1);
  EXPECT_EQ(p.frame[i], 255);
}

int Changed(const int32_t* page) {
  int n = 0;
  for (int k = 0; k < kCells; ++k) n += page[k] != 0;
  return n;
}

TEST(WaterSources, ShapesTouchOnlyInteriorCellsEvenAtTheCorners) {
  struct Case {
    const char* what;
    int32_t x, y;
  } corners[] = {{"top left", 0, 0}, {"bottom right", 255, 199}, {"off the window", 65535, 3}};
  for (const Case& c : corners) {
    std::vector<int32_t> page(kCells, 0);
    AddDisc(page.data(), c.x, c.y, 30, 100);
    SetSquare(page.data(), c.x, c.y, 20, 7);
    AddCone(page.data(), c.x, c.y, 30, 6400);
    AddBump(page.data(), c.x, c.y, 30, -400);
    EXPECT_TRUE(BorderIsZero(page.data())) << c.what;
  }
  std::vector<int32_t> page(kCells, 0);
  AddDisc(page.data(), 0, 0, 3, 5);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (page[y * kWidth + x]) {
        EXPECT_TRUE(x >= 1 && y >= 1) << x << "," << y;
      }
  EXPECT_GT(Changed(page.data()), 0);
}

TEST(WaterSources, ShapeValuesFollowTheirFormulas) {
  std::vector<int32_t> page(kCells, 0);
  AddDisc(page.data(), 100, 100, 2, 9);
  EXPECT_EQ(Changed(page.data()), 9) << "i and j run from -r to r - 1 with i*i + j*j < r*r";
  EXPECT_EQ(page[100 * kWidth + 100], 9);
  EXPECT_EQ(page[98 * kWidth + 100], 0);

  std::fill(page.begin(), page.end(), 0);
  SetSquare(page.data(), 100, 100, 2, -3);
  EXPECT_EQ(Changed(page.data()), 16);

  std::fill(page.begin(), page.end(), 0);
  AddCone(page.data(), 100, 100, 4, 640);  // a = 10, centre 10 * 4
  EXPECT_EQ(page[100 * kWidth + 100], 40);
  EXPECT_EQ(page[100 * kWidth + 103], static_cast<int32_t>(std::trunc(10 * (4 - 3.0))));

  std::fill(page.begin(), page.end(), 0);
  AddBump(page.data(), 100, 100, 10, -400);  // centre: ((4096 + 65535) * -400) >> 19
  EXPECT_EQ(page[100 * kWidth + 100], (69631 * -400) >> 19);
  EXPECT_EQ(page[100 * kWidth + 110], 0);
}

TEST(WaterSources, ZeroModulusIsTakenAsOne) {
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(1), 0);
  const int32_t r = RandomBelow(-7);
  EXPECT_TRUE(r >= 0 && r < 7);
}

class WaterDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    errno = 0;
    nice = getpriority(PRIO_PROCESS, 0);
    demo = std::make_unique<NWater>();
    demo->ResetParameters();
    NBitmap picture;
    picture.flags |= NBitmap::kOwnsPalette;
    ASSERT_EQ(picture.Create(256, 200, 8), 1);
    for (int k = 0; k < kCells; ++k) picture.pixels[k] = static_cast<uint8_t>(k * 7 + k / 256);
    ASSERT_EQ(demo->SetPicture(picture), 1);
    std::memcpy(original, picture.pixels, sizeof original);
  }
  void TearDown() override {
    demo.reset();
    setpriority(PRIO_PROCESS, 0, nice);
  }
  int nice = 0;
  std::unique_ptr<NWater> demo;
  uint8_t original[kCells];
};

TEST_F(WaterDemo, RightAfterStartTheFrameShowsTheUnchangedPicture) {
  for (int k = 0; k < 3; ++k) demo->Tick();
  EXPECT_EQ(std::memcmp(demo->frame.pixels, original, sizeof original), 0);
  EXPECT_EQ(Changed(demo->Current()), 0);
}

TEST_F(WaterDemo, ClickAtTheOriginTouchesOnlyInteriorCells) {
  for (uint32_t mode : {NWater::DISCS, 0u}) {
    demo->effects = mode;
    std::memset(demo->pages, 0, sizeof demo->pages);
    demo->OnMouseButton(NDisplay::kLeftHeld, 0, 0);
    demo->OnMouseButton(NDisplay::kRightHeld, 0, 0);
    EXPECT_GT(Changed(demo->Current()), 0);
    EXPECT_TRUE(BorderIsZero(demo->Current()));
  }
  demo->effects = NWater::DISCS;
  std::memset(demo->pages, 0, sizeof demo->pages);
  demo->OnMouseButton(NDisplay::kLeftReleased | NDisplay::kMiddleHeld, 50, 50);
  EXPECT_EQ(Changed(demo->Current()), 0) << "button-up and the middle button add nothing";
  demo->OnMouseMove(NDisplay::kLeftHeld, 50, 50);
  EXPECT_EQ(Changed(demo->Current()), 9) << "a drag with the left button adds a disc of radius 2";
}

TEST_F(WaterDemo, FreezeThenSmoothStepsTowardsTheAverage) {
  demo->AddDisc(128, 100, 5, 800);
  demo->OnChar('m');
  EXPECT_EQ(demo->moving, 0);
  EXPECT_EQ(demo->strength, 256);
  demo->Tick();  // frozen: the other page receives a copy
  EXPECT_EQ(std::memcmp(demo->pages[0], demo->pages[1], sizeof demo->pages[0]), 0);
  const int centre = 100 * kWidth + 128;
  const int32_t before = demo->Current()[centre];
  const int32_t edge = demo->Current()[100 * kWidth + 133];
  demo->OnChar('z');
  EXPECT_LT(demo->Current()[centre], before + 1);
  EXPECT_GT(demo->Current()[100 * kWidth + 133], edge) << "the disc's edge is lifted";
  demo->Tick();
  EXPECT_NE(std::memcmp(demo->frame.pixels, original, sizeof original), 0)
      << "the picture stays displaced";
  demo->OnChar('m');
  EXPECT_EQ(demo->moving, 1);
  EXPECT_EQ(demo->strength, 400);
  demo->OnChar('z');
  EXPECT_EQ(Changed(demo->Current()), 0) << "z while moving clears the current page";
}

TEST_F(WaterDemo, SpaceTwiceKeepsOnlyTheDiscMode) {
  demo->effects = NWater::FOUNTAIN | NWater::NOISE | NWater::RAIN | NWater::CIRCLE | NWater::DISCS;
  demo->OnChar(' ');
  EXPECT_EQ(demo->effects, NWater::DISCS);
  const int32_t damping = demo->damping, strength = demo->strength, radius = demo->radius;
  demo->OnChar(' ');
  EXPECT_EQ(demo->effects, NWater::DISCS);
  EXPECT_EQ(demo->damping, damping);
  EXPECT_EQ(demo->strength, strength);
  EXPECT_EQ(demo->radius, radius);
  demo->effects = NWater::RAIN;
  demo->OnChar(' ');
  EXPECT_EQ(demo->effects, 0u);
}

TEST_F(WaterDemo, KeysSetTheirParameters) {
  struct Case {
    char key;
    int32_t damping, strength, radius, shading;
    uint32_t effects;
  };
  // Each key from the fresh state: damping 4, strength 400, radius 30, shading 0, DISCS.
  const uint32_t D = NWater::DISCS;
  const Case cases[] = {
      {'d', 3, 400, 30, 0, D},
      {'D', 5, 400, 30, 0, D},
      {'h', 4, 360, 30, 0, D},
      {'H', 4, 440, 30, 0, D},
      {'r', 4, 400, 35, 0, D},
      {'R', 4, 400, 25, 0, D},
      {'l', 4, 400, 30, 1, D},
      {'L', 4, 400, 30, 0, D},
      {'w', 4, 600, 30, 1, D},
      {'W', 4, 600, 30, 1, D},
      {'j', 3, 400, 30, 0, 0},
      {'J', 3, 400, 30, 0, 0},
      {'s', 6, 400, 30, 0, 0},
      {'S', 8, 400, 30, 0, 0},
      {'b', 4, 1400, 80, 0, NWater::RAIN},
      {'B', 4, -1400, 80, 0, NWater::RAIN},
      {'1', 4, 400, 30, 0, D | NWater::FOUNTAIN},
      {'2', 4, 400, 30, 0, D | NWater::NOISE},
      {'3', 4, 400, 30, 0, D | NWater::RAIN},
      {'4', 4, 400, 30, 0, D | NWater::CIRCLE},
      {'q', 4, 400, 30, 0, D},
  };
  for (const Case& c : cases) {
    demo->ResetParameters();
    EXPECT_EQ(demo->OnChar(c.key), 1);
    EXPECT_EQ(demo->damping, c.damping) << c.key;
    EXPECT_EQ(demo->strength, c.strength) << c.key;
    EXPECT_EQ(demo->radius, c.radius) << c.key;
    EXPECT_EQ(demo->shading, c.shading) << c.key;
    EXPECT_EQ(demo->effects, c.effects) << c.key;
  }
  demo->ResetParameters();
  demo->OnChar('4');
  EXPECT_EQ(demo->angleA, 0);
  EXPECT_EQ(demo->angleB, 0);
  demo->OnChar('7');
  EXPECT_EQ(demo->Current()[100 * kWidth + 128], 400);
  demo->OnChar('8');
  EXPECT_EQ(demo->Current()[85 * kWidth + 113], 400) << "the square of radius 15";
  demo->OnChar('c');
  EXPECT_EQ(Changed(demo->pages[0]) + Changed(demo->pages[1]), 0);
}

TEST_F(WaterDemo, ZeroStrengthNoiseAndZeroRadiusDiscAreSafe) {
  for (int k = 0; k < 10; ++k) demo->OnChar('h');
  EXPECT_EQ(demo->strength, 0);
  demo->effects |= NWater::NOISE;
  for (int k = 0; k < 5; ++k) demo->Tick();
  for (int k = 0; k < 6; ++k) demo->OnChar('R');
  EXPECT_EQ(demo->radius, 0);
  demo->strength = 100;
  demo->OnChar('6');  // rand() mod 0 taken as 0: a disc of radius 2
  EXPECT_EQ(Changed(demo->Current()), 9);
  demo->OnChar('R');
  demo->OnChar('6');  // radius -5: radius / 2 = -2, still a modulus
  demo->OnChar('7');  // radius / 2 < 0: an empty disc
  demo->OnChar('8');
  EXPECT_TRUE(BorderIsZero(demo->Current()));
}

TEST_F(WaterDemo, FountainPutsItsFirstSpikeHalfWayFromTheStartPosition) {
  demo->OnChar('1');
  const int32_t a = demo->angleA, b = demo->angleB;
  demo->Tick();
  EXPECT_EQ(demo->angleA, a + 13);
  EXPECT_EQ(demo->angleB, b + 12);
  EXPECT_TRUE(demo->previousX == 127 || demo->previousX == 128);
  EXPECT_TRUE(demo->previousY == 99 || demo->previousY == 100);
  const int32_t mx = (60 + demo->previousX) / 2, my = (60 + demo->previousY) / 2;
  EXPECT_NEAR(mx, 94, 1);
  EXPECT_NEAR(my, 80, 1);
  // The spikes are in the page that was current during the tick.
  const int32_t* drawn = demo->Other();
  EXPECT_EQ(drawn[my * kWidth + mx], 400);
  EXPECT_EQ(drawn[my * kWidth + mx + 1], 200);
  EXPECT_EQ(drawn[demo->previousY * kWidth + demo->previousX], 800);
}

TEST_F(WaterDemo, EveryAutomaticSourceInBothModesKeepsTheBorderClear) {
  for (uint32_t discs : {NWater::DISCS, 0u}) {
    demo->ResetParameters();
    demo->effects = discs | NWater::FOUNTAIN | NWater::NOISE | NWater::RAIN | NWater::CIRCLE;
    for (int k = 0; k < 60; ++k) demo->Tick();
    EXPECT_TRUE(BorderIsZero(demo->pages[0]));
    EXPECT_TRUE(BorderIsZero(demo->pages[1]));
    EXPECT_GT(Changed(demo->Current()), 100);
  }
  demo->OnChar('l');
  demo->Tick();  // shaded rendering path
}

}  // namespace
