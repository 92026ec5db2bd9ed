// Compressed text files read through the same readers as their plain text.

#include "compress.hpp"
#include "error_of.hpp"
#include "temp_dir.hpp"

#include "tarvelo/io/trajectory_frames.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <string>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

// These names choose the compressor, choose the file extension and appear word for word in the
// reader's messages ("its gzip data ..."), so the spelling has to suit all three.
const std::vector<std::string> codecs{"gzip", "bzip2", "xz", "zstd"};

/// An extended XYZ trajectory of varied coordinates, large enough to cross every buffer of the
/// decompressor and of the line reader.
std::string largeExtxyz() {
  std::string text;
  // The fixed seed gives the same text on each run, so a failure can be repeated.
  unsigned state = 12345;
  char line[128];
  for (int frame = 0; frame < 1500; ++frame) {
    text += "12\nLattice=\"12.3 0 0 0 12.7 0 0 0 20\" Properties=species:S:1:pos:R:3 pbc=\"T T F\"\n";
    for (int atom = 0; atom < 12; ++atom) {
      double xyz[3];
      for (double& v : xyz) {
        // A linear congruential step; unsigned overflow wraps by definition, so the sequence is
        // well defined.
        state = state * 1103515245u + 12345u;
        // The low 8 bits of such a generator repeat quickly and are dropped. The rest gives 0 to
        // 999999, so a coordinate runs from 0 to 11.999988, below the cell's edges of 12.3, 12.7
        // and 20.
        v = static_cast<double>((state >> 8) % 1000000) * 1.2e-5;
      }
      // Atoms 4 and 9 become O, the other ten C. A line takes at most 32 characters, well within
      // the buffer, and the 18000 atom lines add up to more than half a megabyte.
      std::snprintf(line, sizeof line, "%s %.6f %.6f %.6f\n", atom % 5 == 4 ? "O" : "C", xyz[0], xyz[1], xyz[2]);
      text += line;
    }
  }
  return text;
}

// Three frames that differ in one number, the second atom's y of 0.0, 0.1 and 0.2, so a frame lost
// or read twice changes the result.
std::string lammpsDump() {
  std::string text;
  for (int step = 0; step < 3; ++step)
    text += "ITEM: TIMESTEP\n" + std::to_string(step) +
            "\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 11\n0 12\n"
            "ITEM: ATOMS id type x y z\n1 6 0.5 0 0\n2 8 1.4 0." +
            std::to_string(step) + " 0\n";
  return text;
}

// The x values of the two frames differ by 0.010. The text must end right after the last box line,
// because a blank line there is left to ASE by the native reader.
const std::string gro =
    "two frames\n    2\n    1SHT      C    1   0.000   0.000   0.000\n    1SHT      O    2   0.140   0.010   0.000\n"
    "   1.00000   1.10000   1.20000\nsecond\n    2\n    1SHT      C    1   0.010   0.000   0.000\n"
    "    1SHT      O    2   0.150   0.010   0.000\n   1.00000   1.10000   1.20000\n";

const std::string poscar =
    "sheet\n1.0\n2.46 0 0\n-1.23 2.130422 0\n0 0 15\nC\n2\nCartesian\n0 0 0\n1.23 0.710141 0\n";

// The one text here whose format is not native. Its test case gives no format, so even the file
// without an extension must be recognised from its content.
const std::string pdbx =
    "data_x\n_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10\n_cell.angle_alpha 90\n"
    "_cell.angle_beta 90\n_cell.angle_gamma 90\nloop_\n_atom_site.group_PDB\n_atom_site.id\n"
    "_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    "ATOM 1 C 0 0 0\nATOM 2 C 1.4 0 0\n";

/// Every frame as text, to the last bit of every number.
std::string framesText(TrajectoryFrames& frames) {
  std::string text;
  char number[64];
  const auto add = [&](double v) {
    // 17 significant digits are enough to tell any two different doubles apart, so equal texts
    // mean equal numbers.
    std::snprintf(number, sizeof number, "%.17g ", v);
    text += number;
  };
  Structure frame;
  while (frames.next(frame)) {
    for (const auto& atom : frame.atoms) {
      text += std::to_string(atom.atomicNumber) + " ";
      add(atom.position.x), add(atom.position.y), add(atom.position.z);
    }
    for (const Vec3& v : {frame.cell.a, frame.cell.b, frame.cell.c}) add(v.x), add(v.y), add(v.z);
    text += "\n";
  }
  return text;
}

std::string readAll(const std::string& path, const std::string& format = "", unsigned threads = 0) {
  TrajectoryRequest request;
  request.format = format;
  request.threads = threads;
  const auto frames = openTrajectory(path, request, nullptr);
  return std::string(frames->format()) + "\n" + framesText(*frames);
}

/// The text in two compressed members (streams, frames), split at a line break near its middle.
std::string twoMembers(const std::string& codec, const std::string& text) {
  // The search starts at the middle and the + 1 keeps the line break in the first part. For
  // "ab\ncd\nef\n" (9 characters) it finds index 5, so the parts are "ab\ncd\n" and "ef\n".
  const std::size_t split = text.find('\n', text.size() / 2) + 1;
  return compress(codec, text.substr(0, split)) + compress(codec, text.substr(split));
}

TEST(CompressedText, ReadsAsThePlainText) {
  TempDir dir;
  const struct {
    std::string name;
    std::string text;
    std::string format;  // the native format, given for a file whose name says nothing
  } cases[] = {
      {"large.extxyz", largeExtxyz(), "extxyz"},
      {"run.lammpstrj", lammpsDump(), "lammps-dump-text"},
      {"sheet.gro", gro, "gromacs"},
      {"POSCAR", poscar, "vasp"},
      {"model.cif", pdbx, ""},
  };
  for (const auto& c : cases) {
    const std::string plain = readAll(dir.write(c.name, c.text));
    ASSERT_GT(plain.size(), c.name.size());
    for (const std::string& codec : codecs) {
      SCOPED_TRACE(c.name + " " + codec);
      EXPECT_EQ(readAll(dir.write(c.name + compressionExtension(codec), compress(codec, c.text))), plain);
      // A name in capitals, compression extension and all (RUN.XYZ.GZ).
      std::string shouted = c.name + compressionExtension(codec);
      for (char& letter : shouted) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
      EXPECT_EQ(readAll(dir.write(shouted, compress(codec, c.text))), plain) << shouted;
      // Told by its first bytes alone, in several members.
      const std::string unnamed = dir.write("unnamed-" + codec, twoMembers(codec, c.text));
      EXPECT_EQ(readAll(unnamed, c.format), plain);
    }
  }
}

// Zero bytes after a gzip member, as tapes and some archivers pad a file, are no data: gzip(1)
// and Python's gzip skip them.
TEST(CompressedText, ReadsGzipPaddedWithZeroBytes) {
  TempDir dir;
  const std::string text = largeExtxyz();
  const std::string plain = readAll(dir.write("plain.extxyz", text));
  const std::string zeros(70000, '\0');  // more than fills the decompressor's input once
  for (const std::string& data : {compress("gzip", text) + std::string(1, '\0'), compress("gzip", text) + zeros,
                                  compress("gzip", text.substr(0, 52)) + zeros + zeros + compress("gzip", text.substr(52))}) {
    SCOPED_TRACE(data.size());
    EXPECT_EQ(readAll(dir.write("padded.extxyz.gz", data)), plain);
  }
}

TEST(CompressedText, ACutOrCorruptStreamIsAnErrorNamingTheFile) {
  TempDir dir;
  const std::string text = largeExtxyz();
  for (const std::string& codec : codecs) {
    SCOPED_TRACE(codec);
    const std::string whole = twoMembers(codec, text);
    // The members are about equal in size, so a cut 7 bytes before the end falls in the second and
    // a cut at a quarter of the length in the first. The last reason stops at the parenthesis
    // because the detail after it varies.
    const struct {
      std::string name;
      std::string data;
      std::string reason;
    } cases[] = {
        {"cut", whole.substr(0, whole.size() - 7), "is cut short (the file ends inside a compressed stream)."},
        {"cut-in-first-member", whole.substr(0, whole.size() / 4), "is cut short (the file ends inside a compressed stream)."},
        {"only-the-header", whole.substr(0, 10), "is cut short (the file ends inside a compressed stream)."},
        {"trailing-bytes", whole + "trailing text", "is corrupt ("},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = dir.write(c.name + ".extxyz" + compressionExtension(codec), c.data);
      const std::string message = errorOf([&] { readAll(path); });
      // Searching backwards from position 0 can match only at the start, so this checks a prefix;
      // the end of the message stays free.
      EXPECT_EQ(message.rfind("Could not read '" + path + "': its " + codec + " data " + c.reason, 0), 0u) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos);
    }
  }
  // A changed byte in the checks at the end of gzip, bzip2 and xz data, after all the text.
  for (const std::string codec : {"gzip", "bzip2", "xz"}) {
    SCOPED_TRACE(codec);
    std::string data = compress(codec, text);
    // XOR with a nonzero value is sure to change the byte. In gzip the sixth byte from the end
    // belongs to the CRC-32, which stands before the four length bytes.
    data[data.size() - 6] = static_cast<char>(data[data.size() - 6] ^ 0x55);
    const std::string path = dir.write("changed.extxyz" + compressionExtension(codec), data);
    const std::string message = errorOf([&] { readAll(path); });
    EXPECT_EQ(message.rfind("Could not read '" + path + "': its " + codec + " data is corrupt (", 0), 0u) << message;
  }
}

// gzip members whose headers carry every optional field, most of them across the decompressor's
// reads of the file, and xz data in blocks, decoded on one thread and on several.
TEST(CompressedText, HeadersAcrossReadsAndBlocksOnSeveralThreads) {
  TempDir dir;
  const std::string text = largeExtxyz();
  const std::string plain = readAll(dir.write("plain.extxyz", text));
  EXPECT_EQ(readAll(dir.write("headers.extxyz.gz", gzipWithFullHeaders(text, 700))), plain);
  const std::string blocks = xzInBlocks(text, 64 * 1024);
  const std::string path = dir.write("blocks.extxyz.xz", blocks);
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(readAll(path, "", threads), plain);
    // A changed byte in a late block, or the file cut inside one, is found on every thread count.
    std::string changed = blocks;
    changed[changed.size() * 3 / 4] = static_cast<char>(changed[changed.size() * 3 / 4] ^ 0x55);
    const std::string changedPath = dir.write("changed-block.extxyz.xz", changed);
    const std::string corrupt = errorOf([&] { readAll(changedPath, "", threads); });
    EXPECT_EQ(corrupt.rfind("Could not read '" + changedPath + "': its xz data is corrupt (", 0), 0u) << corrupt;
    const std::string cutPath = dir.write("cut-block.extxyz.xz", blocks.substr(0, blocks.size() / 2));
    EXPECT_EQ(errorOf([&] { readAll(cutPath, "", threads); }),
              "Could not read '" + cutPath + "': its xz data is cut short (the file ends inside a compressed stream).");
  }
}

// A gzip header that zlib refuses is refused alike, with zlib's reason, whichever inflate reads it.
TEST(CompressedText, GzipHeadersAreCheckedAsZlibChecksThem) {
  TempDir dir;
  const std::string text = largeExtxyz().substr(0, 5000);
  const std::string member = compress("gzip", text);
  const std::string full = gzipWithFullHeaders(text, text.size());
  const auto with = [](std::string data, std::size_t at, char byte) {
    data[at] = byte;
    return data;
  };
  const std::size_t headerCrcAt = 10 + 2 + 1500 + 1201 + 1301;
  const struct {
    std::string name;
    std::string data;
    std::string reason;
  } cases[] = {
      {"reserved-flag", with(member, 3, '\x20'), "unknown header flags set"},
      {"method", with(member, 2, '\x07'), "unknown compression method"},
      {"header-crc", with(full, headerCrcAt, static_cast<char>(full[headerCrcAt] ^ 1)), "header crc mismatch"},
      {"second-magic-byte", member + "\x1f\x8c", "incorrect header check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(c.name + ".extxyz.gz", c.data);
    EXPECT_EQ(errorOf([&] { readAll(path); }), "Could not read '" + path + "': its gzip data is corrupt (" + c.reason + ").");
  }
  // One byte after a member is the start of a header cut short, as zlib sees it.
  const std::string path = dir.write("one-byte-after.extxyz.gz", member + "\x1f");
  EXPECT_EQ(errorOf([&] { readAll(path); }),
            "Could not read '" + path + "': its gzip data is cut short (the file ends inside a compressed stream).");
}

}  // namespace
}  // namespace tarvelo::test
