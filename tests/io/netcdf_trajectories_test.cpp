// The NetCDF reader on files made here through libnetcdf: the AMBER convention's variants
// (scale factors, no cell, ASE's format name) and the files it refuses. The comparison with
// MDAnalysis on the files it writes is in mdanalysis_agreement_test.cpp.

#include "compress.hpp"
#include "error_of.hpp"
#include "temp_dir.hpp"

#include "tarvelo/io/trajectory_frames.hpp"
#include "tarvelo/structure/flat_cell.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

/// What an AMBER NetCDF file made by `netcdfFile` holds.
struct NetcdfLayout {
  std::string conventions = "AMBER";
  std::string units = "angstrom";
  double scale = 1.0;  ///< written as scale_factor unless 1
  bool cell = true;
  std::size_t atoms = 3;
  std::size_t frames = 2;
  float poison = 0.0f;  ///< written over frame 1's first coordinate when not 0
  int format = NC_64BIT_OFFSET;  ///< NC_CLASSIC_MODEL (CDF-1), NC_64BIT_OFFSET (CDF-2), NC_64BIT_DATA (CDF-5)
  nc_type type = NC_FLOAT;       ///< of the coordinates
  std::string timeUnits;         ///< a time variable (frame f at 12.5 f) with these units when not empty
  std::array<double, 3> cellLengths{10, 11, 12};
};

// Turns a libnetcdf status into an exception, so that a call that fails while a file is being made
// ends the test there, with the library's own text, instead of passing a half-made file to the
// reader.
void ok(int status) {
  if (status != NC_NOERR) throw std::runtime_error(nc_strerror(status));
}

/// Frame f, atom k at (f + k, 2k, -k) / scale; cells 10, 11, 12 Å and 90, 90, 120 degrees.
std::string netcdfFile(const TempDir& dir, const std::string& name, const NetcdfLayout& layout) {
  const std::string path = dir.file(name);
  int id = 0, frame = 0, spatial = 0, atom = 0, cellSpatial = 0, cellAngular = 0;
  ok(nc_create(path.c_str(), NC_CLOBBER | layout.format, &id));
  if (!layout.conventions.empty())
    ok(nc_put_att_text(id, NC_GLOBAL, "Conventions", layout.conventions.size(), layout.conventions.data()));
  ok(nc_put_att_text(id, NC_GLOBAL, "ConventionVersion", 3, "1.0"));
  ok(nc_def_dim(id, "frame", NC_UNLIMITED, &frame));
  ok(nc_def_dim(id, "spatial", 3, &spatial));
  ok(nc_def_dim(id, "atom", layout.atoms, &atom));
  ok(nc_def_dim(id, "cell_spatial", 3, &cellSpatial));
  ok(nc_def_dim(id, "cell_angular", 3, &cellAngular));
  int coordinates = 0, lengths = 0, angles = 0;
  const int coordinateDims[3] = {frame, atom, spatial};
  ok(nc_def_var(id, "coordinates", layout.type, 3, coordinateDims, &coordinates));
  ok(nc_put_att_text(id, coordinates, "units", layout.units.size(), layout.units.data()));
  if (layout.scale != 1.0)
    ok(nc_put_att_double(id, coordinates, "scale_factor", NC_DOUBLE, 1, &layout.scale));
  if (layout.cell) {
    const int lengthDims[2] = {frame, cellSpatial};
    const int angleDims[2] = {frame, cellAngular};
    ok(nc_def_var(id, "cell_lengths", NC_DOUBLE, 2, lengthDims, &lengths));
    ok(nc_def_var(id, "cell_angles", NC_DOUBLE, 2, angleDims, &angles));
    ok(nc_put_att_text(id, angles, "units", 6, "degree"));
  }
  int time = 0;
  if (!layout.timeUnits.empty()) {
    ok(nc_def_var(id, "time", NC_FLOAT, 1, &frame, &time));
    ok(nc_put_att_text(id, time, "units", layout.timeUnits.size(), layout.timeUnits.data()));
  }
  ok(nc_enddef(id));
  for (std::size_t f = 0; f < layout.frames; ++f) {
    std::vector<float> values;
    for (std::size_t k = 0; k < layout.atoms; ++k)
      for (double v : {double(f + k), 2.0 * double(k), -double(k)})
        values.push_back(static_cast<float>(v / layout.scale));
    if (f == 1 && layout.poison != 0.0f) values[0] = layout.poison;
    const std::size_t start[3] = {f, 0, 0}, count[3] = {1, layout.atoms, 3};
    ok(nc_put_vara_float(id, coordinates, start, count, values.data()));
    if (layout.cell) {
      const double* cellLengths = layout.cellLengths.data();
      const double cellAngles[3] = {90, 90, 120};
      const std::size_t cellStart[2] = {f, 0}, cellCount[2] = {1, 3};
      ok(nc_put_vara_double(id, lengths, cellStart, cellCount, cellLengths));
      ok(nc_put_vara_double(id, angles, cellStart, cellCount, cellAngles));
    }
    if (!layout.timeUnits.empty()) {
      const float t = 12.5f * static_cast<float>(f);
      ok(nc_put_var1_float(id, time, &f, &t));
    }
  }
  ok(nc_close(id));
  return path;
}

// Supplies the elements, which the trajectory lacks. The atoms all lie at the origin, so a
// position that differs from it in a test must have come from the trajectory.
std::string topology(const TempDir& dir, std::size_t atoms) {
  std::string text = std::to_string(atoms) + "\n\n";
  for (std::size_t k = 0; k < atoms; ++k) text += "C 0 0 0\n";
  return dir.write("topology.extxyz", text);
}

// The null last argument is the missing ASE opener: nothing can take over from the native reader,
// so whatever it refuses reaches the test as an error.
std::unique_ptr<TrajectoryFrames> open(const std::string& path, const std::string& top, const std::string& format = "") {
  TrajectoryRequest request;
  request.topology = top;
  request.format = format;
  return openTrajectory(path, request, nullptr);
}

TEST(NetcdfReader, ReadsTheAmberConventionWithItsScaleFactorsAndCells) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  // A format of 0 adds no flag to NC_CLOBBER and so leaves libnetcdf its default, the classic
  // format. NC_NETCDF4 makes an HDF5 file instead, so the cases cover both kinds of container.
  const struct {
    double scale;
    bool cell;
    int format;
    nc_type type;
  } cases[] = {
      {1.0, true, NC_64BIT_OFFSET, NC_FLOAT}, {0.5, true, NC_64BIT_OFFSET, NC_FLOAT},
      {1.0, false, NC_64BIT_OFFSET, NC_FLOAT}, {1.0, true, 0, NC_DOUBLE},
      {0.5, true, NC_64BIT_DATA, NC_FLOAT},   {1.0, false, NC_NETCDF4, NC_FLOAT},
  };
  for (const auto& c : cases) {
    {
      SCOPED_TRACE(std::to_string(c.scale) + (c.cell ? " with cells" : " without cells") + ", format " +
                   std::to_string(c.format) + ", type " + std::to_string(c.type));
      const bool cell = c.cell;
      NetcdfLayout layout;
      layout.scale = c.scale;
      layout.cell = c.cell;
      layout.format = c.format;
      layout.type = c.type;
      // The cases share one file name. `frames` goes out of scope at the end of its case, before
      // the next case overwrites the file.
      const auto frames = open(netcdfFile(dir, "run.nc", layout), top);
      EXPECT_EQ(frames->format(), "netcdf");
      Structure frame;
      for (std::size_t f = 0; f < 2; ++f) {
        ASSERT_TRUE(frames->next(frame));
        ASSERT_EQ(frame.atoms.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
          // Holds for each scale in the table: a reader that ignored scale_factor would give (2,
          // 4, -2) for atom 1 of frame 0 at scale 0.5 instead of (1, 2, -1).
          EXPECT_EQ(frame.atoms[k].position, (Vec3{double(f + k), 2.0 * double(k), -double(k)}));
          EXPECT_EQ(frame.atoms[k].atomicNumber, 6);
        }
        if (cell) {
          EXPECT_EQ(frame.cell.a, (Vec3{10, 0, 0}));
          // With 90, 90 and 120 degrees, a lies along x and c along z, and b is 11 * (cos 120, sin
          // 120) = (-5.5, 9.526). The cosine and sine are rounded, hence the tolerance here and
          // the exact comparison for a and c.
          EXPECT_NEAR(frame.cell.b.x, -5.5, 1e-12);
          EXPECT_NEAR(frame.cell.b.y, 11 * std::sqrt(3.0) / 2, 1e-12);
          EXPECT_EQ(frame.cell.c, (Vec3{0, 0, 12}));
        } else {
          EXPECT_EQ(frame.cell, Cell{});
        }
      }
      EXPECT_FALSE(frames->next(frame));
    }
  }
  // By content whatever the name, and by ASE's name of the format.
  const std::string plain = netcdfFile(dir, "run.bin", {});
  EXPECT_EQ(open(plain, top)->format(), "netcdf");
  EXPECT_EQ(open(plain, top, "netcdftrajectory")->format(), "netcdf");
}

TEST(NetcdfReader, ReportsTheTimeInPicosecondsWhateverUnitsTheFileNames) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  const struct {
    const char* units;
    double picoseconds;  ///< of frame 1, stored as 12.5
  } cases[] = {{"picosecond", 12.5}, {"femtosecond", 0.0125}, {"Femtoseconds", 0.0125}, {"nanosecond", 12500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    NetcdfLayout layout;
    layout.timeUnits = c.units;
    const auto frames = open(netcdfFile(dir, "timed.nc", layout), top);
    Structure frame;
    ASSERT_TRUE(frames->next(frame));
    ASSERT_TRUE(frames->next(frame));
    ASSERT_TRUE(frames->lastFrameTime().time);
    EXPECT_DOUBLE_EQ(*frames->lastFrameTime().time, c.picoseconds);
  }
  NetcdfLayout lj;
  lj.timeUnits = "lj";
  const std::string path = netcdfFile(dir, "lj.nc", lj);
  EXPECT_EQ(errorOf([&] { open(path, top); }),
            "Could not read '" + path +
                "'. It is no AMBER NetCDF trajectory: its time is in 'lj', not in picosecond, femtosecond or "
                "nanosecond.");
}

TEST(NetcdfReader, ReadsAZeroCellLengthAsTheFlatAxisOfASlab) {
  // LAMMPS writes a boundary p p s run's z length as 0.
  TempDir dir;
  NetcdfLayout slab;
  slab.cellLengths = {10, 11, 0};
  const auto frames = open(netcdfFile(dir, "slab.nc", slab), topology(dir, 3));
  Structure frame;
  ASSERT_TRUE(frames->next(frame));
  EXPECT_EQ(frame.cell.a, (Vec3{10, 0, 0}));
  EXPECT_NEAR(frame.cell.b.y, 11 * std::sqrt(3.0) / 2, 1e-12);
  EXPECT_EQ(frame.cell.pbc, (std::array<bool, 3>{true, true, false}));
  // The flat axis is the analysis's to complete.
  EXPECT_EQ(completeFlatCell(frame), FlatCellCompletion::Completed);
  EXPECT_GT(frame.cell.c.z, 0.0);
  NetcdfLayout negative;
  negative.cellLengths = {10, -11, 5};
  const std::string path = netcdfFile(dir, "negative.nc", negative);
  EXPECT_TRUE(errorOf([&] {
                auto read = open(path, topology(dir, 3));
                read->next(frame);
              }).ends_with("a cell length is not positive."));
}

TEST(NetcdfReader, PassesOverFramesWithoutReadingThem) {
  TempDir dir;
  NetcdfLayout layout;
  layout.frames = 5;
  // Were frame 1 read on the way, its NaN would meet the check for non-finite coordinates that the
  // refusal test below relies on.
  layout.poison = std::numeric_limits<float>::quiet_NaN();  // frame 1 is never read
  const auto frames = open(netcdfFile(dir, "run.nc", layout), topology(dir, 3));
  Structure frame;
  ASSERT_TRUE(frames->next(frame));
  ASSERT_TRUE(frames->skip());
  // One frame read and one skipped out of 5 make 2 / 5: a skipped frame counts as progress too.
  EXPECT_DOUBLE_EQ(frames->fractionRead(), 0.4);
  ASSERT_TRUE(frames->next(frame));
  // Atom 0 of frame f has x = f, so 2.0 shows that the skip passed over exactly one frame.
  EXPECT_EQ(frame.atoms[0].position.x, 2.0);
}

/// A netCDF-4 file of `atoms` atoms whose time is written for `frames` frames and whose
/// coordinates never are: libnetcdf reads them as the fill value.
std::string unwrittenFrames(const TempDir& dir, std::size_t atoms, std::size_t frames) {
  const std::string path = dir.file("unwritten.nc");
  int id = 0, frame = 0, spatial = 0, atom = 0, coordinates = 0, time = 0;
  ok(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id));
  ok(nc_put_att_text(id, NC_GLOBAL, "Conventions", 5, "AMBER"));
  ok(nc_def_dim(id, "frame", NC_UNLIMITED, &frame));
  ok(nc_def_dim(id, "spatial", 3, &spatial));
  ok(nc_def_dim(id, "atom", atoms, &atom));
  const int dims[3] = {frame, atom, spatial};
  ok(nc_def_var(id, "coordinates", NC_FLOAT, 3, dims, &coordinates));
  ok(nc_def_var(id, "time", NC_FLOAT, 1, &frame, &time));
  ok(nc_enddef(id));
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t at[1] = {f};
    const float t = static_cast<float>(f);
    ok(nc_put_var1_float(id, time, at, &t));
  }
  ok(nc_close(id));
  return path;
}

// Frames the header declares but nothing wrote hold no coordinates: refused, not read as atoms
// at the fill value. And the topology's count is checked against the header's before a frame
// is read: nothing of the frame is made.
TEST(NetcdfReader, RefusesFramesNeverWrittenAndATopologyOfOtherAtomsBeforeReading) {
  TempDir dir;
  const std::string path = unwrittenFrames(dir, 1000, 5);
  EXPECT_EQ(errorOf([&] {
              auto frames = open(path, topology(dir, 1000));
              Structure frame;
              while (frames->next(frame)) {
              }
            }),
            "Frame 0 of '" + path +
                "': it holds no coordinates, only the fill value of a frame that was declared but never written.");
  auto frames = open(path, topology(dir, 3));
  Structure frame;
  EXPECT_EQ(errorOf([&] { frames->next(frame); }),
            "The topology '" + dir.file("topology.extxyz") + "' holds 3 atoms, but frame 0 of '" + path +
                "' holds 1000 atoms; give the topology of the trajectory's atoms.");
  EXPECT_EQ(frame.atoms.capacity(), 0u) << "the frame was read before the count was checked";
}

// libnetcdf is not thread-safe: readers on several threads at once, of classic and of netCDF-4
// (HDF5) files, each read every frame of their own file as a reader alone does.
TEST(NetcdfReader, ReadsOnEightThreadsAtOnce) {
  TempDir dir;
  constexpr std::size_t threads = 8;
  NetcdfLayout layout;
  layout.atoms = 40;
  layout.frames = 6;
  const std::string top = topology(dir, layout.atoms);
  std::vector<std::string> paths;
  for (std::size_t t = 0; t < threads; ++t) {
    layout.format = t % 2 == 0 ? NC_NETCDF4 : NC_64BIT_OFFSET;
    layout.type = t % 4 < 2 ? NC_FLOAT : NC_DOUBLE;
    paths.push_back(netcdfFile(dir, "run-" + std::to_string(t) + ".nc", layout));
  }
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> outcomes(threads);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < threads; ++t)
      readers.emplace_back([&, t] {
        try {
          const auto frames = open(paths[t], top);
          Structure frame;
          std::size_t f = 0;
          for (; frames->next(frame); ++f)
            if (frame.atoms.size() != layout.atoms || frame.atoms[39].position.x != double(f + 39))
              outcomes[t] = "frame " + std::to_string(f) + " differs";
          if (outcomes[t].empty()) outcomes[t] = std::to_string(f) + " frames";
        } catch (const std::exception& error) {
          outcomes[t] = error.what();
        }
      });
    for (std::thread& reader : readers) reader.join();
    for (std::size_t t = 0; t < threads; ++t) ASSERT_EQ(outcomes[t], "6 frames") << "round " << round << ", file " << t;
  }
}

TEST(NetcdfReader, RefusesWhatTheConventionDoesNotAllowWithOneClearLine) {
  TempDir dir;
  const std::string top = topology(dir, 3);
  NetcdfLayout noAmber;
  noAmber.conventions = "CF-1.6";
  NetcdfLayout nanometres;
  nanometres.units = "nanometer";
  NetcdfLayout poisoned;
  poisoned.poison = std::numeric_limits<float>::infinity();
  // A scale factor that would put every atom at the origin, or mirror them.
  NetcdfLayout zeroScale;
  zeroScale.scale = 0.0;
  NetcdfLayout negativeScale;
  negativeScale.scale = -1.0;
  const struct {
    const char* name;
    NetcdfLayout layout;
    std::size_t framesBefore;
    std::string message;  ///< after the path
  } cases[] = {
      {"no AMBER convention", noAmber, 0, "'. It is no AMBER NetCDF trajectory: its attribute Conventions does not name AMBER."},
      {"coordinates in nm", nanometres, 0,
       "'. It is no AMBER NetCDF trajectory: its coordinates are in 'nanometer', not in angstrom."},
      {"a non-finite coordinate", poisoned, 1, "': atom 0 has a non-finite coordinate."},
      {"a scale factor of 0", zeroScale, 0,
       "'. The scale_factor of its coordinates is 0, which cannot hold coordinates: it must be a positive number."},
      {"a negative scale factor", negativeScale, 0,
       "'. The scale_factor of its coordinates is -1, which cannot hold coordinates: it must be a positive number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = netcdfFile(dir, "bad.nc", c.layout);
    std::size_t read = 0;
    const std::string message = errorOf([&] {
      auto frames = open(path, top);
      Structure frame;
      while (frames->next(frame)) ++read;
    });
    EXPECT_EQ(read, c.framesBefore);
    EXPECT_TRUE(message.ends_with(path + c.message)) << message;
  }
  // A scale factor so small that coordinates fall below the normal numbers, where distinct atoms
  // merge: atom 0 is at the origin, atom 1 is not.
  {
    const std::string tiny = netcdfFile(dir, "tiny.nc", {});
    int id = 0, coordinates = 0;
    ok(nc_open(tiny.c_str(), NC_WRITE, &id));
    ok(nc_redef(id));
    ok(nc_inq_varid(id, "coordinates", &coordinates));
    const double scale = 1e-310;
    ok(nc_put_att_double(id, coordinates, "scale_factor", NC_DOUBLE, 1, &scale));
    ok(nc_close(id));
    EXPECT_EQ(errorOf([&] {
                auto frames = open(tiny, top);
                Structure frame;
                while (frames->next(frame)) {
                }
              }),
              "Frame 0 of '" + tiny +
                  "': the scale_factor of the coordinates, 1e-310, takes atom 1's coordinate 1 to less than the "
                  "smallest number a coordinate holds, where distinct atoms merge.");
  }
  // A file cut short, which libnetcdf would read on as zeros: the frames before the cut, then
  // where it ends.
  const std::string whole = readFile(netcdfFile(dir, "whole.nc", {}));
  const std::string cut = dir.write("cut.nc", whole.substr(0, whole.size() - 20));
  std::size_t read = 0;
  const std::string message = errorOf([&] {
    auto frames = open(cut, top);
    Structure frame;
    while (frames->next(frame)) ++read;
  });
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(message, "'" + cut + "' ends inside frame 1: its header counts 2 frames, and it holds the bytes of 1.");
  // A header that claims more than libnetcdf allows (it would allocate what it claims) is
  // refused before libnetcdf sees it.
  // Nor one whose variable has an empty dimension before another (libnetcdf 4.9 divides by zero).
  const auto word = [](std::uint32_t v) {
    return std::string{char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
  };
  const auto name = [&](char c) { return word(1) + std::string{c, 0, 0, 0}; };
  const std::string emptyBefore = std::string("CDF\x01") + word(0) + word(0x0a) + word(2) + name('u') + word(0) +
                                  name('n') + word(3) + word(0) + word(0) + word(0x0b) + word(1) + name('v') + word(3) +
                                  word(1) + word(0) + word(1) + word(0) + word(0) + word(5) + word(36) + word(100);
  for (const std::string& bytes : {std::string("CDF\x01\0\0\0\0\0\0\0\x0a\x7f\xff\xff\xff", 16), emptyBefore}) {
    const std::string claims = dir.write("claims.nc", bytes);
    EXPECT_EQ(errorOf([&] { open(claims, top); }),
              "Could not read '" + claims +
                  "'. Its NetCDF header is not one libnetcdf reads safely: cut short, longer than 4 MiB, or with "
                  "counts, types or shapes beyond what libnetcdf reads.");
  }
  // libnetcdf reads at any offset: compressed, it is refused with the reason.
  const std::string gz = dir.write("run.nc.gz", compress("gzip", whole));
  EXPECT_EQ(errorOf([&] { open(gz, top); }),
            "Could not read '" + gz + "'. A NetCDF trajectory is read at any offset of a regular file, and this one is "
                                      "compressed; decompress it first.");
}

}  // namespace
}  // namespace tarvelo::test
