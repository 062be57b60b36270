// NWater: the application object of the water demo.
#include "apps/nwater/nwater.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/shared/demo_frame.h"
#include "platform/data_files.h"
#include "platform/process_priority.h"

namespace {

// The pool works on rows of exactly 256 cells and 200 rows, so pictures of another size are turned
// away in SetPicture and the mouse and key handlers can use display pixels as cell coordinates.
constexpr int32_t kDisplayWidth = 256;
constexpr int32_t kDisplayHeight = 200;

// trunc(4096 sin(((angle * factor) >> 8) / 360)) >> 8, the fountain's phase terms.
int32_t Phase(int32_t angle, int32_t factor) {
  // The product wraps in 32 bits and the shifts round downwards. For angle 1000 and factor 349,
  // 349000 >> 8 is 1363, the sine term truncates to -2460, and the final shift gives -10. Results
  // lie in -16 ... 16.
  const int32_t scaled =
      static_cast<int32_t>(static_cast<uint32_t>(angle) * static_cast<uint32_t>(factor)) >> 8;
  return static_cast<int32_t>(std::trunc(4096.0 * std::sin(scaled / 360.0))) >> 8;
}

}  // namespace

NWater::NWater(const char* name, FourCC tag)
    : NApplication(name, tag), texture(nullptr, MakeFourCC("BMP ")), frame(this) {}

void NWater::ResetParameters() {
  damping = 4;
  strength = 400;
  radius = 30;
  page = 0;
  angleA = std::rand() % 2048;
  angleB = std::rand() % 2048;
  previousX = 60;
  previousY = 60;
  angleC = std::rand() % 2048;
  effects = DISCS;
  moving = 1;
  shading = 0;
  std::memset(pages, 0, sizeof pages);
}

// Both bitmaps are created before anything is copied. A picture without a palette is accepted and
// leaves the colours as they are.
int32_t NWater::SetPicture(NBitmap& picture) {
  if (!picture.pixels || picture.depth != 8 || picture.width != kDisplayWidth ||
      picture.height != kDisplayHeight)
    return 0;
  if (!texture.Create(kDisplayWidth, 3 * kDisplayHeight, 8)) return 0;
  if (!frame.Create(kDisplayWidth, kDisplayHeight, 8)) return 0;
  if (picture.palette) {
    frame.SetColours(picture.palette, 0, 256);
    PutPalette(picture.palette, 0, 256);
    Realize();
  }
  // A lookup starts in the middle copy and is displaced by the slope of the water, so the copies
  // above and below let it run past the top or bottom and meet the picture again.
  for (int copy = 0; copy < 3; ++copy)
    for (int32_t row = 0; row < kDisplayHeight; ++row)
      std::memcpy(texture.pixels + static_cast<size_t>(copy * kDisplayHeight + row) * texture.pitch,
                  picture.pixels + static_cast<size_t>(row) * picture.pitch, kDisplayWidth);
  for (int32_t row = 0; row < kDisplayHeight; ++row)
    std::memcpy(frame.pixels + static_cast<size_t>(row) * frame.pitch,
                picture.pixels + static_cast<size_t>(row) * picture.pitch, kDisplayWidth);
  return 1;
}

int32_t NWater::OnInit(int32_t) {
  NBitmap picture(nullptr, MakeFourCC("BMP "));
  ResetParameters();
  if (!Open(name, kDisplayWidth, kDisplayHeight, 8, 0)) return 0;
  // A path given by the user is taken as it stands; only the default name is searched for, and an
  // empty search result becomes the problem text.
  std::string path = picturePath ? picturePath : "";
  std::string problem;
  if (!IsClassicMode()) {
    demo::InstallQuitSignals();
    // The default picture may live beside the build's assets or in the installed data.
    if (path == "face.pcx") path = platform::FindDataFile(path);
    if (path.empty()) problem = "not found: " + platform::DataFileSearchText("face.pcx");
  }
  // Scaling is reached only when loading succeeded, and neither is tried when the search has
  // already failed, so the first failure is the one reported.
  if (problem.empty() && !picture.LoadPcx(path.c_str(), nullptr))
    problem = "cannot use " + path + ": " + picture.LoadError();
  else if (problem.empty() && !picture.Scale(width, height))
    problem = "cannot scale " + path + " to the display";
  if (!problem.empty()) {
    if (!IsClassicMode()) {
      demo::Report("NWater", "no picture: " + problem);
      platform::SetWindowTitle(window, "NWater - no picture: " + problem);
    }
    // No usable picture: a black one with a grey palette keeps the demo running.
    picture.Release();
    picture.flags |= NBitmap::kOwnsPalette;
    if (picture.Create(width, height, 8)) {
      std::memset(picture.pixels, 0, static_cast<size_t>(picture.pitch) * picture.height);
      if (picture.palette)
        for (int i = 0; i < 256; ++i)
          picture.palette->SetRGB(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                  static_cast<uint8_t>(i));
    }
  }
  SetPicture(picture);
  // SetPicture has copied the pixels into texture and frame, so the local picture can go.
  picture.Release();
  SetTimerInterval(50);
  SetPriority(platform::kPriorityHigh);
  return 1;
}

int32_t NWater::OnExit() {
  SetPriority(platform::kPriorityIdle);
  // The ticks stop before the bitmaps they draw from are released.
  SetTimerInterval(0);
  texture.Release();
  frame.Destroy();
  Close();
  return 1;
}

int32_t NWater::OnActivate() {
  SetPriority(platform::kPriorityHigh);
  return 1;
}

int32_t NWater::OnDeactivate() {
  SetPriority(platform::kPriorityIdle);
  return 1;
}

int32_t NWater::OnKeyDown(int32_t virtualKey) {
  if (demo::HandleFrameKey(*this, virtualKey)) Quit();
  return 1;
}

// The sources write to the current page, which is then drawn and used to compute the next surface
// in the other page. Drawing therefore shows this tick's disturbances before they have spread.
int32_t NWater::OnTimer(int32_t, int32_t) {
  if (!IsClassicMode() && demo::QuitSignalled()) {
    Quit();
    return 1;
  }
  int32_t* cur = Current();
  if (effects & FOUNTAIN) {
    const int32_t s1 = Phase(angleA, 65), s2 = Phase(angleA, 349);
    const int32_t s3 = Phase(angleB, 377), s4 = Phase(angleB, 84);
    angleA += 13;
    angleB += 12;
    // The phase terms multiply to at most 256, and 124 * 256 = 31744 is below 65536, so the shift
    // gives 0 or -1: x is 127 or 128, and y likewise 99 or 100. The neighbour writes below rely on
    // staying this far from the border.
    const int32_t x = 128 + ((124 * s1 * s2) >> 16);
    const int32_t y = 100 + ((96 * s3 * s4) >> 16);
    const int32_t mx = (previousX + x) / 2, my = (previousY + y) / 2;
    // Cells are overwritten here, not added to. At strength 400 the midpoint gets 400 with 200
    // around it, and the new point gets 800 with 400 around it.
    if (effects & DISCS) {
      const int32_t m = my * water::kWidth + mx;
      cur[m] = strength;
      cur[m - 256] = cur[m + 256] = cur[m - 1] = cur[m + 1] = strength >> 1;
      const int32_t c = y * water::kWidth + x;
      cur[c] = static_cast<int32_t>(static_cast<uint32_t>(strength) * 2u);
      cur[c - 256] = cur[c + 256] = cur[c - 1] = cur[c + 1] = strength;
    } else {
      AddBump(mx, my, 3, -1200);
      AddBump(x, y, 4, -2000);
    }
    previousX = x;
    previousY = y;
  }
  if (effects & NOISE) {
    // x is 1 ... 254 and y is 1 ... 198, which leaves out the border cells. At strength 400 the
    // height is 0 ... 1599.
    const int32_t x = std::rand() % 254 + 1;
    const int32_t y = std::rand() % 198 + 1;
    cur[y * water::kWidth + x] = water::RandomBelow(4 * int64_t{strength});
  }
  if (effects & RAIN) {
    // One tick in twenty on average, about one drop a second at 50 ms. The coordinates of -1 make
    // the pool choose a random place.
    if (std::rand() % 20 == 0) {
      if (effects & DISCS)
        AddDisc(-1, -1, radius / 2, strength);
      else
        AddBump(-1, -1, radius,
                static_cast<int32_t>(static_cast<uint32_t>(strength) * static_cast<uint32_t>(-6)));
    }
  }
  if (effects & CIRCLE) {
    const int32_t c = static_cast<int32_t>(std::trunc(4096.0 * std::cos(angleC / 360.0)));
    const int32_t s = static_cast<int32_t>(std::trunc(4096.0 * std::sin(angleC / 360.0)));
    // With c in -4096 ... 4096 the offset is -2 ... 1, so the source circles closely around the
    // centre. A full turn takes about 2262 units of angleC, or some 45 ticks.
    const int32_t x = 128 + ((25 * c) >> 16);
    const int32_t y = 100 + ((25 * s) >> 16);
    angleC += 50;
    if (effects & DISCS)
      AddDisc(x, y, radius / 3, strength);
    else
      AddCone(x, y, radius, strength);
  }
  if (moving != 0 && texture.pixels && frame.pixels) {
    // The picture and the wave step in one sweep over the current page.
    water::RenderAndPropagate(Current(), Other(), damping, Middle(), frame.pixels, shading);
    frame.Present(this, 0, 0);
  } else {
    // Reached when the surface is frozen or a bitmap has no pixels; in the latter case the render
    // methods return at once and the wave still steps.
    if (shading != 0)
      RenderShaded();
    else
      RenderPlain();
    // A frozen surface is copied across, so that the flip below shows the same heights again,
    // including changes made by keys or the mouse.
    if (moving != 0)
      Propagate();
    else
      std::memcpy(Other(), Current(), sizeof pages[0]);
  }
  // The page just written becomes current, and the old one stays as the earlier state that the
  // next wave step subtracts from.
  page ^= 1;
  return 1;
}

int32_t NWater::OnChar(int32_t character) {
  if (demo::IsQuitCharacter(character)) {
    Quit();
    return 1;
  }
  switch (character) {
    case 'x':
      Quit();
      break;
    // Damping is a shift count: each step removes v >> damping, so 4 takes away a sixteenth and
    // smaller values calm the water faster. The pool uses only the low five bits, so -1 acts as
    // 31.
    case 'd':
      --damping;
      break;
    case 'D':
      ++damping;
      break;
    case 'h':
      strength -= 40;
      break;
    case 'H':
      strength += 40;
      break;
    case 'r':
      radius += 5;
      break;
    // At zero or below, shapes of this radius cover no cells.
    case 'R':
      radius -= 5;
      break;
    // The shade is the slope shifted right by shading - 1, so 1 gives the strongest relief and
    // further presses weaken it; 0 selects plain drawing.
    case 'l':
      ++shading;
      break;
    case 'L':
      if (shading > 0) --shading;
      break;
    case 'c':
      std::memset(pages, 0, sizeof pages);
      break;
    // While moving, only the current page is cleared, and the other still feeds the next step.
    // While frozen, each interior cell is averaged with the mean of its eight neighbours.
    case 'z':
      if (moving != 0)
        std::memset(Current(), 0, sizeof pages[0]);
      else
        Smooth();
      break;
    case 'w':
    case 'W':
      effects |= DISCS;
      damping = 4;
      shading = 1;
      strength = 600;
      break;
    case 'j':
    case 'J':
      effects &= ~DISCS;
      damping = 3;
      strength = 400;
      break;
    case 's':
      damping = 6;
      strength = 400;
      effects &= ~DISCS;
      break;
    case 'S':
      damping = 8;
      strength = 400;
      effects &= ~DISCS;
      break;
    case 'b':
      effects = (effects & ~DISCS) | RAIN;
      damping = 4;
      strength = 1400;
      radius = 80;
      break;
    case 'B':
      effects = (effects & ~DISCS) | RAIN;
      damping = 4;
      strength = -1400;
      radius = 80;
      break;
    case 'm':
    case 'M':
      moving ^= 1;
      strength = moving != 0 ? 400 : 256;
      break;
    case '1':
      effects ^= FOUNTAIN;
      break;
    case '2':
      effects ^= NOISE;
      break;
    case '3':
      effects ^= RAIN;
      break;
    case '4':
      effects ^= CIRCLE;
      if (effects & CIRCLE) angleA = angleB = 0;
      break;
    // Switches off all four sources but keeps the choice between discs and bumps.
    case ' ':
      effects &= DISCS;
      break;
    // At radius 30 the disc's radius is 2 ... 16; a radius too small to halve gives 2.
    case '6':
      AddDisc(-1, -1, water::RandomBelow(radius / 2) + 2, strength);
      break;
    case '7':
      AddDisc(128, 100, radius / 2, strength);
      break;
    case '8':
      SetSquare(128, 100, radius / 2, strength);
      break;
    default:
      break;
  }
  return 1;
}

int32_t NWater::OnMouseMove(uint32_t buttonWord, int32_t x, int32_t y) {
  return OnMouseButton(buttonWord, x, y);
}

// The buttons are tested separately, so holding both applies both shapes. Without DISCS they push
// the surface in opposite directions.
int32_t NWater::OnMouseButton(uint32_t code, int32_t x, int32_t y) {
  if (code & kLeftHeld) {
    if (effects & DISCS)
      AddDisc(x, y, 2, strength);
    else
      AddBump(x, y, radius, -strength);
  }
  if (code & kRightHeld) {
    if (effects & DISCS)
      AddDisc(x, y, radius / 2, strength);
    else
      AddBump(x, y, radius, strength);
  }
  return 1;
}

void NWater::AddDisc(int32_t x, int32_t y, int32_t r, int32_t amount) {
  water::AddDisc(Current(), x, y, r, amount);
}
void NWater::SetSquare(int32_t x, int32_t y, int32_t r, int32_t value) {
  water::SetSquare(Current(), x, y, r, value);
}
void NWater::AddCone(int32_t x, int32_t y, int32_t r, int32_t amount) {
  water::AddCone(Current(), x, y, r, amount);
}
void NWater::AddBump(int32_t x, int32_t y, int32_t r, int32_t amount) {
  water::AddBump(Current(), x, y, r, amount);
}
void NWater::Propagate() { water::Propagate(Current(), Other(), damping); }
void NWater::Smooth() { water::Smooth(Current(), Other()); }

// With a pitch of 256 and 600 rows this is 153600 / 3 = 51200 bytes in, the start of the second
// copy. The pool steps back one picture from here to find the first.
const uint8_t* NWater::Middle() const {
  return texture.pixels + static_cast<size_t>(texture.pitch) * texture.height / 3;
}

void NWater::RenderPlain() {
  if (!texture.pixels || !frame.pixels) return;
  water::RenderPlain(Current(), Middle(), frame.pixels);
  frame.Present(this, 0, 0);
}

void NWater::RenderShaded() {
  if (!texture.pixels || !frame.pixels) return;
  water::RenderShaded(Current(), Middle(), frame.pixels, shading);
  frame.Present(this, 0, 0);
}

int NWaterBody(int argc, char** argv) {
  static NWater* water = nullptr;
  if (!water) {
    // Built once and kept for the life of the process, as the demo's single object.
    static NWater instance("Water Experiment", MakeFourCC("APPN"));
    water = &instance;
  }
  // Only the pointer is kept, so the argument string must outlive the run.
  if (argc > 1 && argv[1]) water->picturePath = argv[1];
  return water->Run(0);
}
