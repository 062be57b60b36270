// The ids of the controls of the viewer's control panels and property pages, as their dialog
// templates number them. Each control carries its id as its object name ("110"), so that the
// pages, the panels and the tests find a control by the same name; both use these constants.
#pragma once

namespace viewer::controls {

// One row of a control panel: the "<" button, the value field and the ">" button.
struct PanelRow {
  int minus, edit, plus;
};

// Object Control panel: the name field, then position x, y, z and rotation x, y, z.
constexpr int kObjectName = 600;
constexpr PanelRow kObjectRows[6] = {{612, 618, 609}, {611, 617, 608}, {610, 616, 607},
                                     {603, 615, 606}, {602, 614, 605}, {601, 613, 604}};
// Camera Control panel, in the same order.
constexpr int kCameraName = 700;
constexpr PanelRow kCameraRows[6] = {{704, 718, 701}, {705, 717, 702}, {706, 716, 703},
                                     {707, 715, 710}, {708, 714, 711}, {709, 713, 712}};

// "General" page.
constexpr int kName = 406;
constexpr int kType = 407;
constexpr int kOwnFaces = 405;
constexpr int kOwnVertices = 404;
constexpr int kSubObjects = 403;
constexpr int kSubFaces = 402;
constexpr int kSubVertices = 401;

// "Mesh" page.
constexpr int kShading = 110;
constexpr int kColour = 111;
constexpr int kPalette = 109;
constexpr int kPhong = 108;
constexpr int kCullBackFaces = 107;
constexpr int kHideObject = 112;
constexpr int kTransformNormals = 114;
constexpr int kShadeVertices = 106;
constexpr int kNoSorting = 113;
constexpr int kUseBoundingBox = 101;
constexpr int kInitNormals = 105;
constexpr int kInitBoundingBox = 104;
constexpr int kResetTransformations = 102;
constexpr int kMakeTriangles = 103;

// "Material" page: one group per bitmap list.
struct MapGroup {
  int combo, load, save, remove, preview, label;
};
constexpr MapGroup kTexturemap{215, 218, 217, 216, 206, 203};
constexpr MapGroup kLightmap{214, 211, 212, 213, 205, 202};
constexpr MapGroup kBumpmap{210, 209, 207, 208, 204, 201};

// "Light" page: the light source's colour and specularity, the ambient light's colour.
struct ColourFields {
  int red, green, blue, choose;
};
constexpr ColourFields kLightColour{304, 303, 302, 301};
constexpr int kSpecularity = 309;
constexpr ColourFields kAmbientColour{307, 306, 305, 308};

// "Camera" page.
constexpr int kXDistance = 503;
constexpr int kYDistance = 502;
constexpr int kZoomFactor = 501;

}  // namespace viewer::controls
