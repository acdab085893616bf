// Rotated-grid geometry: the geographic position of every H point, the grid
// window, and the placement of a geographic point in its H-point box.
//
// All arithmetic is 32-bit; sine, cosine, tangent, arcsine, arccosine and the
// two-argument arctangent are the float functions of the standard library.
#pragma once

#include <cstdint>
#include <span>

namespace prep {

// Degree factors. 0.017453292 is pi/180 rounded to the nearest float
// (0x3c8efa35); 0.01745329 is one unit in the last place below it (0x3c8efa34).
inline constexpr float kDtrPi = 3.1415927f / 180.0f;
inline constexpr float kDtr = 0.01745329f;

// The grid placement that the geography reads.
struct GridPlacement {
  float tph0d, tlm0d;  // grid centre, degrees
  float wbd, sbd;      // rotated west and south boundaries, degrees
  float dlmd, dphd;    // rotated steps, degrees
  std::int32_t im, jm;
};

// The placement held by the shared records.
GridPlacement shared_grid_placement();

enum class PointSet {
  compact,  // the imjm H points in compact H-point order
  full,     // im positions on every row, even rows included (im x jm)
};

// How coslam is limited: the grid window keeps a NaN (a point at a pole);
// the terrain generator and the mask builders take it as 1.
enum class CoslamLimit { above_one, above_one_or_nan };

// H-point geography: latitude `lat` and westward longitude `wlon` (radians,
// positive west, not wrapped) of every point of the point set.
void hpoint_geography(const GridPlacement& g, float dtr, PointSet set, CoslamLimit limit,
                      std::span<float> lat, std::span<float> wlon);

// Turns the output of hpoint_geography, in place, into degrees the way the
// terrain generator keeps them: latitude/dtr, and longitude -(wlon/dtr), degrees
// east, not wrapped (a grid across the 180-degree meridian goes past +-180).
void geography_degrees_east(float dtr, std::span<float> lat, std::span<float> lon);

// Grid window in degrees east: south latitude, west longitude, north latitude,
// east longitude.
void corners(std::int32_t im, std::int32_t jm, std::int32_t imjm, float tph0d, float tlm0d,
             float dlmd, float dphd, float& minlat, float& wlon, float& maxlat, float& elon);

// Places the geographic point (alm east longitude, aph latitude; radians) in
// the grid: on return alm and aph hold its rotated longitude and latitude, and
// when `inside` is true, k is the compact index of its H-point box and (p, q)
// its position in the box. Reads the shared records and stores ctph0 and
// stph0 into grid_const.
void pqk_new(float& alm, float& aph, bool& inside, float& p, float& q, std::int32_t& k);

}  // namespace prep
