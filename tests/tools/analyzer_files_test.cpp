// The analyzer on real trajectory files made here, checked against ASE's reading of them.
#include "cli_run.hpp"
#include "oxidised_sheet.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tarvelo::test {
namespace {

using tarvelo::test::readFile;
using tarvelo::test::TempDir;

// Values for analyze's third argument. The empty string leaves the analyzer's own choice of
// reader, the second makes it read through ASE. Loops over this array copy each entry into a
// std::string, which the tests then compare, concatenate and print.
const char* const readers[] = {"", "TARVELO_READER=ase"};

// Splits at newlines. A final newline adds no empty entry, so "a\nb\n" gives two entries and empty
// text gives none. The size of the result is therefore the number of lines printed, which several
// tests assert.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Two directories with different lifetimes. dir_ is shared by the whole suite and holds the sheet
// files, written once; run_ is new for each test, because gtest builds a fresh fixture object
// every time. Tests that list a directory's contents list run_, so the inputs in dir_ do not
// disturb them. Tests may add files to dir_ but must leave the sheet files as they are, since the
// others read them.
class AnalyzerFiles : public ::testing::Test {
 protected:
  // gtest calls this once, before the suite's first test. The sheet files must exist before file()
  // is of use to a test.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    writeOxidisedSheet(*dir_);
  }
  static void TearDownTestSuite() { delete dir_; }
  // The path is quoted for the shell, ready to be joined with options into analyze's argument
  // string. Where a message is compared with the bare path, use dir_->file(name) instead.
  static std::string file(const std::string& name) { return quoted(dir_->file(name)); }
  static TempDir* dir_;
  TempDir run_;
};
TempDir* AnalyzerFiles::dir_ = nullptr;

// The extended XYZ files carry their elements themselves, so their reports serve as the reference.
// The dump must reproduce the report of sheet.extxyz and the data files that of frame3.extxyz,
// whichever reader is used and however the map is spelled.
TEST_F(AnalyzerFiles, LammpsFilesNeedTheirElementMap) {
  const CliResult expectedDump = analyze(run_, file("sheet.extxyz"));
  const CliResult expectedData = analyze(run_, file("frame3.extxyz"));
  ASSERT_EQ(expectedDump.status, 0) << expectedDump.err;
  // Guards the comparisons below: if the reference held no rings, a run with the wrong elements
  // could match it, and the check that the unmapped run lacks this text would prove nothing.
  ASSERT_NE(expectedDump.out.find("\"rings\": 24"), std::string::npos);
  for (const std::string reader : readers) {
    // The --types entry lists type 3 first, so the pairs must be matched by number and not by
    // position. unnamed-style.data is read with and without --atom-style, while
    // unnamed-charge.data gets the style here and is expected to fail without it further down. The
    // references are to the two results above, which outlive the table.
    const struct {
      std::string arguments;
      const CliResult& expected;
    } mapped[] = {
        {file("sheet.lammpstrj") + " --elements C,O,H", expectedDump},
        {file("sheet.lammpstrj") + " --types 3=H,1=C,2=O", expectedDump},
        {file("sheet.lammpstrj") + " lammps-dump-text --elements C,O,H", expectedDump},
        {file("sheet.data") + " --elements C,O,H", expectedData},
        {file("unnamed-style.data") + " --types 1=C,2=O,3=H --atom-style atomic", expectedData},
        {file("unnamed-style.data") + " --elements C,O,H", expectedData},
        {file("unnamed-charge.data") + " --elements C,O,H --atom-style charge", expectedData},
    };
    for (const auto& c : mapped) {
      const CliResult result = analyze(run_, c.arguments, reader);
      EXPECT_EQ(result.status, 0) << reader << c.arguments << result.err;
      // With a map given there is nothing to warn about, so standard error must be empty, not
      // merely free of errors.
      EXPECT_EQ(result.err, "") << reader << c.arguments;
      EXPECT_EQ(result.out, c.expected.out) << reader << c.arguments;
    }

    // Without the map the types are read as H, He, Li: no rings, and one warning for the file.
    const CliResult unmapped = analyze(run_, file("sheet.lammpstrj"), reader);
    EXPECT_EQ(unmapped.status, 0) << reader << unmapped.err;
    // Six frames give eight lines: the opening bracket, one object per frame and the closing
    // bracket.
    EXPECT_EQ(lines(unmapped.out).size(), 8u);
    EXPECT_EQ(unmapped.out.find("\"rings\": 24"), std::string::npos) << unmapped.out;
    const std::vector<std::string> warnings = lines(unmapped.err);
    // An ASSERT, because the next checks index warnings[0], which must not be touched when the
    // list is empty.
    ASSERT_EQ(warnings.size(), 1u) << reader << unmapped.err;
    EXPECT_EQ(warnings[0].rfind("warning: 6 frames, from frame 0 on, of a LAMMPS file hold only", 0), 0u);
    EXPECT_NE(warnings[0].find("--elements"), std::string::npos);

    // A map that stops at type 2 must name the type it lacks, and a data file whose columns cannot
    // be settled must point to the option that settles them. Both readers have to give the same
    // hint.
    const struct {
      std::string arguments;
      std::string mentions;
    } failures[] = {
        {file("sheet.lammpstrj") + " --elements C,O", "type 3"},
        {file("sheet.data") + " --types 1=C,2=O", "type 3"},
        {file("unnamed-charge.data") + " --elements C,O,H", "--atom-style"},
    };
    for (const auto& c : failures) {
      const CliResult result = analyze(run_, c.arguments, reader);
      EXPECT_EQ(result.status, 1) << reader << c.arguments;
      EXPECT_EQ(result.out, "") << reader << c.arguments;
      // rfind with position 0 can match at the start alone, so this is a prefix test. The text
      // after the prefix is free to differ between the readers.
      EXPECT_EQ(result.err.rfind("could not read ", 0), 0u) << result.err;
      EXPECT_NE(result.err.find(c.mentions), std::string::npos) << reader << c.arguments << "\n"
                                                                << result.err;
      EXPECT_EQ(result.err.find("\nAt:\n"), std::string::npos) << result.err;
    }
  }
}

// Both readers take a data file's elements from its masses (12.011, 15.999, 1.008) when no map
// is given, and say so in one line.
TEST_F(AnalyzerFiles, LammpsDataFilesTakeTheirElementsFromTheirMasses) {
  const CliResult expected = analyze(run_, file("frame3.extxyz"));
  for (const std::string reader : readers) {
    for (const char* name : {"sheet.data", "unnamed-style.data"}) {
      SCOPED_TRACE(reader + " " + name);
      const CliResult result = analyze(run_, file(name), reader);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, expected.out);
      // The whole of standard error is compared, so a second warning would fail the test. The
      // message shows the bare path, hence dir_->file(name) and not the quoted file(name).
      EXPECT_EQ(result.err, "warning: the elements of the LAMMPS atom types of '" + dir_->file(name) +
                                "' are taken from their masses: 1=C,2=O,3=H; give --elements or --types for "
                                "others\n");
    }
  }
}

// ASE is the judge of what a selection means. A Python script prints the frame ids ASE picks for
// each selection, and the expected CSV is put together from the matching rows of a report on all
// frames. This also requires a selected frame to keep its number in the file: its row must equal
// the one in the full report.
TEST_F(AnalyzerFiles, TheSelectionPicksTheFramesAsePicks) {
  const CliResult all = analyze(run_, file("sheet.extxyz") + " --report csv");
  ASSERT_EQ(all.status, 0) << all.err;
  const std::vector<std::string> rows = lines(all.out);
  // The header and six frames. The row of frame id is thus rows[id + 1].
  ASSERT_EQ(rows.size(), 7u);
  const std::vector<std::string> selections = {"0",     "4", "-1",   "-6", "2:",  "::2",   "1:5:2",
                                               "-4:-1", ":", "1:-1", ":3", "-2:", "3:100", "::4"};
  // ase.io.read returns a single Atoms object for a plain index and a list for a slice, so the
  // script wraps the single one. It prints one line per selection, which keeps line s of its
  // output in step with selections[s].
  std::string script = "import ase.io\n";
  for (const std::string& selection : selections)
    script +=
        "frames = ase.io.read('sheet.extxyz', index='" + selection +
        "')\nprint(*[a.info['frame_id'] for a in (frames if isinstance(frames, list) else [frames])])\n";
  const std::vector<std::string> expected = lines(runPython(*dir_, script));
  ASSERT_EQ(expected.size(), selections.size());
  for (std::size_t s = 0; s < selections.size(); ++s) {
    std::string want = rows[0] + "\n";
    std::istringstream ids(expected[s]);
    // For "1:5:2" ASE prints "1 3", so the expected report is the header followed by rows[2] and
    // rows[4]. at() throws if an id has no row, where [] would read past the end.
    for (std::size_t id; ids >> id;) want += rows.at(id + 1) + "\n";
    for (const std::string reader : readers) {
      // Keeps s = 2, 6 and 10 for the ASE reader: "-1", "1:5:2" and ":3", so a negative index, a
      // stepped slice and an open start are all covered.
      if (!reader.empty() && s % 4 != 2) continue;  // the ASE path on a few, it selects the same way
      // The value is joined to its option with "=", so that one starting with a minus sign, such
      // as -1 or -4:-1, cannot be taken for an option of its own.
      const CliResult result =
          analyze(run_, file("sheet.extxyz") + " --report csv --index=" + quoted(selections[s]), reader);
      EXPECT_EQ(result.status, 0) << selections[s] << result.err;
      EXPECT_EQ(result.out, want) << reader << " --index " << selections[s];
    }
  }
  // With six frames the valid indices run from -6 to 5, so 6 and -7 are the first ones outside on
  // either side. "6:" and "3:3" are well-formed slices that hold no frame. All four are errors,
  // whereas "3:100" above is simply cut off at the last frame.
  for (const std::string selection : {"6", "-7", "6:", "3:3"}) {
    const CliResult result = analyze(run_, file("sheet.extxyz") + " --index=" + quoted(selection));
    EXPECT_EQ(result.status, 1) << selection;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("--index " + selection + " selects none of the ", 0), 0u) << result.err;
  }
}

// Starts at frame 1 so that the CSV's frame column, which must read 1 to 5, cannot be confused
// with a count of rows from 0.
TEST_F(AnalyzerFiles, TheCsvReportReadsBackAsTheJsonReport) {
  const CliResult json = analyze(run_, file("sheet.extxyz") + " --index 1:");
  const CliResult csv = analyze(run_, file("sheet.extxyz") + " --index 1: --report csv");
  ASSERT_EQ(json.status, 0);
  ASSERT_EQ(csv.status, 0);
  run_.write("report.json", json.out);
  run_.write("report.csv", csv.out);
  // Needs the columns in the order of the JSON keys after "frame", equal values once both texts
  // are parsed, and percolation flags that pandas recognises as booleans and not as strings. As in
  // the other scripts, "ok" is printed last, so the output matches only if no assertion failed.
  const std::string checked = runPython(run_, R"(
import json
import pandas
objects = json.load(open('report.json'))
table = pandas.read_csv('report.csv')
assert list(table.columns) == ['frame'] + list(objects[0].keys()), table.columns
assert list(table['frame']) == list(range(1, 1 + len(objects)))
for row, obj in zip(table.to_dict('records'), objects):
    for key, value in obj.items():
        assert row[key] == value and type(row[key] == value) is not None, (key, row[key], value)
    assert all(isinstance(row[k], (bool,) + (__import__('numpy').bool_,)) for k in ('percolates_a', 'percolates_b', 'percolates_c'))
print('ok')
)");
  EXPECT_EQ(checked, "ok\n");
}

// Ties the per-atom columns to the totals in the report, so a change to one that forgets the other
// is caught. The step of 2 selects frames 0, 2 and 4, and the annotation must carry these numbers,
// not 0, 1 and 2.
TEST_F(AnalyzerFiles, TheAnnotationReadsBackWithAseAndAgreesWithTheReport) {
  const std::string annotated = run_.file("annotated.extxyz");
  const CliResult result =
      analyze(run_, file("sheet.extxyz") + " --index ::2 --annotate " + quoted(annotated));
  ASSERT_EQ(result.status, 0) << result.err;
  run_.write("report.json", result.out);
  // The script opens its files by bare name, so the input has to lie beside the report and the
  // annotation.
  std::filesystem::copy_file(dir_->file("sheet.extxyz"), run_.file("sheet.extxyz"));
  // The intact ring counts add up to six times the number of intact rings because each ring is
  // counted once at each of its six atoms: a carbon shared by three intact rings contributes 3.
  // Atoms in no intact ring have a negative domain, and a negative functional group on a carbon
  // marks it as sp2.
  const std::string checked = runPython(run_, R"(
import json
import numpy as np
import ase.io
reports = json.load(open('report.json'))
frames = ase.io.read('annotated.extxyz', index=':')
inputs = ase.io.read('sheet.extxyz', index='::2')
assert len(frames) == len(reports) == len(inputs) == 3
for atoms, report, original, index in zip(frames, reports, inputs, (0, 2, 4)):
    assert atoms.info['frame'] == index
    assert (atoms.numbers == original.numbers).all()
    assert np.abs(atoms.positions - original.positions).max() < 1e-9
    assert np.abs(atoms.cell - original.cell).max() < 1e-9 and (atoms.pbc == original.pbc).all()
    group, sp2 = atoms.arrays['functional_group'], atoms.arrays['sp2_carbon']
    rings, domain = atoms.arrays['intact_rings'], atoms.arrays['ring_domain']
    carbon = atoms.numbers == 6
    assert sp2.dtype == bool and (sp2 == (carbon & (group < 0))).all()
    assert abs(sp2.sum() / carbon.sum() - report['sp2_fraction']) < 1e-9
    assert set(group[atoms.numbers == 8]) <= {0, 1, 2, 3} and set(group[~carbon & (atoms.numbers != 8)]) <= {-1, 1, 2}
    assert rings.sum() == 6 * report['intact_rings']
    assert ((rings > 0) == (domain >= 0)).all() and not (rings[~carbon] > 0).any()
    assert len(set(domain[domain >= 0])) == report['domains'] == atoms.info['domains']
    assert list(atoms.info['percolates']) == [report['percolates_a'], report['percolates_b'], report['percolates_c']]
    assert atoms.arrays['in_percolating_domain'].any() == any(atoms.info['percolates'])
print('ok')
)");
  EXPECT_EQ(checked, "ok\n");
}

// The annotation of a LAMMPS dump overlays the dump: positions in the dump's own coordinates (its
// box's corner kept, which ASE drops for scaled columns), the cell's corner as Origin, the atom ids
// as a column (the atoms in id order, as read) and each frame's timestep and time.
TEST_F(AnalyzerFiles, TheAnnotationOfALammpsDumpOverlaysIt) {
  // Writes 32 atoms with shuffled, gapped ids (7 to 100 in steps of 3), so neither file order nor
  // a running number can pass for the id. The bounds of a tilted box enclose the tilt: with xlo =
  // -5 and xy = -1.5 the dump says -6.5, and the reader must get back to -5. The same positions
  // appear first as scaled and then as plain coordinates; expected.txt lists them in id order for
  // both frames.
  runPython(run_, R"(
import numpy as np
rng = np.random.default_rng(5)
rows = [(0, 0), (0.5, 1 / 6), (0.5, 0.5), (0, 2 / 3)]
scaled = np.array([((i + x) / 4, (j + y) / 2, 0.4) for i in range(4) for j in range(2) for x, y in rows])
xlo, ylo, zlo, lx, ly, lz, xy = -5.0, -3.0, -10.0, 4 * 2.4595, 2 * 4.26, 20.0, -1.5
ids = rng.permutation(len(scaled)) * 3 + 7
with open('tilted.dump', 'w') as f, open('expected.txt', 'w') as e:
    for step, time, columns in ((100, 0.25, 'xs ys zs'), (200, 0.5, 'x y z')):
        f.write('ITEM: TIME\n%g\nITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n%d\n' % (time, step, len(scaled)))
        f.write('ITEM: BOX BOUNDS xy xz yz pp pp pp\n%r %r %r\n%r %r 0\n%r %r 0\n'
                % (xlo + min(0, xy), xlo + lx + max(0, xy), xy, ylo, ylo + ly, zlo, zlo + lz))
        f.write('ITEM: ATOMS id element %s\n' % columns)
        for k in range(len(scaled)):
            s = scaled[k]
            own = (xlo + s[0] * lx + s[1] * xy, ylo + s[1] * ly, zlo + s[2] * lz)
            f.write('%d C %.12f %.12f %.12f\n' % ((ids[k],) + (tuple(s) if columns == 'xs ys zs' else own)))
        for k in np.argsort(ids):
            s = scaled[k]
            e.write('%d %r %r %r\n' % (ids[k], xlo + s[0] * lx + s[1] * xy, ylo + s[1] * ly, zlo + s[2] * lz))
with open('box.data', 'w') as f:
    f.write('a box off the origin\n\n%d atoms\n1 atom types\n\n' % len(scaled))
    f.write('%r %r xlo xhi\n%r %r ylo yhi\n%r %r zlo zhi\n\nMasses\n\n1 12.011\n\nAtoms # atomic\n\n'
            % (xlo, xlo + lx, ylo, ylo + ly, zlo, zlo + lz))
    for k in range(len(scaled)):
        s = scaled[k]
        f.write('%d 1 %.12f %.12f %.12f\n' % (ids[k], xlo + s[0] * lx, ylo + s[1] * ly, zlo + s[2] * lz))
)");
  // No --elements is needed here, as the dump has an element column.
  const CliResult result = analyze(
      run_, quoted(run_.file("tilted.dump")) + " --annotate " + quoted(run_.file("annotated.extxyz")));
  ASSERT_EQ(result.status, 0) << result.err;
  // expected.txt holds two blocks of n rows, one per frame, so comparing ids and positions row by
  // row also checks that the atoms come out in id order. The tolerance of 1e-8 leaves room for the
  // 12 decimals written to the dump.
  const std::string checked = runPython(run_, R"(
import numpy as np
import ase.io
frames = ase.io.read('annotated.extxyz', index=':')
expected = np.loadtxt('expected.txt')
n = len(frames[0])
assert len(frames) == 2 and len(expected) == 2 * n
for atoms, want, step, time in zip(frames, (expected[:n], expected[n:]), (100, 200), (0.25, 0.5)):
    assert (atoms.arrays['id'] == want[:, 0]).all(), atoms.arrays['id']
    assert np.abs(atoms.positions - want[:, 1:]).max() < 1e-8, np.abs(atoms.positions - want[:, 1:]).max()
    assert np.abs(atoms.info['Origin'] - [-5, -3, -10]).max() < 1e-12, atoms.info['Origin']
    assert atoms.info['timestep'] == step and atoms.info['time'] == time, atoms.info
print('ok')
)");
  EXPECT_EQ(checked, "ok\n");
  // A data file's positions are the file's own already; its box's corner and ids come along.
  const CliResult data =
      analyze(run_, quoted(run_.file("box.data")) + " --annotate " + quoted(run_.file("data.extxyz")));
  ASSERT_EQ(data.status, 0) << data.err;
  // Rows are looked up by id, so this check does not depend on the order of the atoms. Fields 2 to
  // 4 are the coordinates, after the id and the type. A data file has no timestep here, so the
  // annotation must not invent one.
  EXPECT_EQ(runPython(run_, R"(
import numpy as np
import ase.io
atoms = ase.io.read('data.extxyz')
rows = {int(line.split()[0]): [float(v) for v in line.split()[2:5]]
        for line in open('box.data').read().split('Atoms # atomic')[1].strip().splitlines()}
assert sorted(atoms.arrays['id']) == sorted(rows)
assert max(np.abs(p - rows[i]).max() for i, p in zip(atoms.arrays['id'], atoms.positions)) < 1e-8
assert np.abs(atoms.info['Origin'] - [-5, -3, -10]).max() < 1e-12 and 'timestep' not in atoms.info
print('ok')
)"),
            "ok\n");
}

// Covers a successful run, a run that fails on its input and runs that fail on their output path.
// In the failing cases standard output stays empty, and reports already on disk must survive.
TEST_F(AnalyzerFiles, TheOutputFileIsReplacedOnlyByACompleteReport) {
  const CliResult expected = analyze(run_, file("sheet.extxyz"));
  const std::string output = run_.file("report.json");
  const CliResult written = analyze(run_, file("sheet.extxyz") + " --output " + quoted(output));
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(readFile(output), expected.out);

  // A failed run keeps the earlier report and leaves nothing beside it.
  const std::string garbage = run_.write("garbage.xyz", "3\n\nC 0 0 0\nC 1 x 0\n");
  // Stands for an annotation from an earlier run. The failed run below names it as its target and
  // must not have truncated it.
  run_.write("annotated.extxyz", "earlier\n");
  const CliResult failed = analyze(run_, quoted(garbage) + " --output " + quoted(output) + " --annotate " +
                                             quoted(run_.file("annotated.extxyz")));
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(readFile(output), expected.out);
  EXPECT_EQ(readFile(run_.file("annotated.extxyz")), "earlier\n");

  const std::string notADirectory = run_.write("plain-file", "");
  const struct {
    std::string option;
    std::string path;
  } unwritable[] = {
      {"--output", run_.file("missing/report.json")},
      {"--output", notADirectory + "/report.json"},
      {"--output", run_.path().string()},
      {"--annotate", run_.file("missing/frames.extxyz")},
  };
  for (const auto& c : unwritable) {
    const CliResult result = analyze(run_, file("sheet.extxyz") + " " + c.option + " " + quoted(c.path));
    EXPECT_EQ(result.status, 1) << c.path;
    EXPECT_EQ(result.out, "") << c.path;
    EXPECT_EQ(result.err.rfind("Could not write '" + c.path + "': ", 0), 0u) << result.err;
    EXPECT_EQ(lines(result.err).size(), 1u) << result.err;
  }
  // Root is not bound by permission bits and could write into the directory anyway, so this case
  // is meaningful for other users alone.
  if (::geteuid() != 0) {
    const std::string readOnly = run_.file("read-only");
    std::filesystem::create_directory(readOnly);
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const CliResult result =
        analyze(run_, file("sheet.extxyz") + " --output " + quoted(readOnly + "/r.json"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(run_.path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"annotated.extxyz", "garbage.xyz", "plain-file", "report.json",
                                            "stderr.txt", "stdout.txt"}));
}

// The pictures are an addition: the report on standard output must be the same with and without
// --svg.
TEST_F(AnalyzerFiles, PicturesAreWrittenOnlyWhenTheRunSucceeds) {
  const std::string pictures = run_.file("pictures");
  const CliResult result = analyze(run_, file("sheet.extxyz") + " --index 1::2 --svg " + quoted(pictures));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, analyze(run_, file("sheet.extxyz") + " --index 1::2").out);
  // The file names carry the frame's number in the input, so 1::2 gives 1, 3 and 5, and course.svg
  // makes the fourth file. Parsing each as XML catches markup that is not well formed.
  const std::string checked = runPython(run_, R"(
import os
import xml.etree.ElementTree as ET
names = sorted(os.listdir('pictures'))
assert names == ['course.svg', 'frame-000001.svg', 'frame-000003.svg', 'frame-000005.svg'], names
for name in names:
    root = ET.parse(os.path.join('pictures', name)).getroot()
    assert root.tag.endswith('svg'), root.tag
print('ok')
)");
  EXPECT_EQ(checked, "ok\n");

  // A failed run leaves an existing directory as it was and creates no new one.
  const std::string garbage = run_.write("garbage.xyz", "3\n\nC 0 0 0\nC 1 x 0\n");
  const std::string fresh = run_.file("fresh");
  // One directory exists with pictures in it, the other does not exist yet; both runs fail on the
  // same input.
  for (const std::string& directory : {pictures, fresh}) {
    const CliResult failed = analyze(run_, quoted(garbage) + " --svg " + quoted(directory));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));
  std::size_t files = 0;
  // Adds 1 for each regular file. The four are the three frames and course.svg from the first run.
  for (const auto& entry : std::filesystem::directory_iterator(pictures)) files += entry.is_regular_file();
  EXPECT_EQ(files, 4u);

  const std::string plain = run_.write("plain-file", "");
  // The picture directory is created when missing, as the first run showed, but its parent is not,
  // and a plain file in its place is an error.
  for (const std::string& bad : {plain, run_.file("missing/pictures")}) {
    const CliResult failed = analyze(run_, file("sheet.extxyz") + " --svg " + quoted(bad));
    EXPECT_EQ(failed.status, 1) << bad;
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err.rfind("Could not write '" + bad + "': ", 0), 0u) << failed.err;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(run_.path()))
    left.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  // script.py is in the list because runPython ran in this directory. "fresh" and leftovers of the
  // failed runs would show up as extra names.
  EXPECT_EQ(left, (std::vector<std::string>{"garbage.xyz", "pictures", "plain-file", "script.py",
                                            "stderr.txt", "stdout.txt"}));
}

// Four situations: a terminal shows progress, --no-progress silences it there, a redirected stream
// shows none, and --progress brings it back on that stream.
TEST_F(AnalyzerFiles, ProgressIsShownOnATerminalOnly) {
  // script(1) gives the analyzer a pseudo-terminal and copies what it shows to its own output.
  const std::string command =
      quoted(TARVELO_ANALYZER) + " " + file("sheet.extxyz") + " --output " + quoted(run_.file("r.json"));
  // -q drops script's own start and end messages, -e passes on the analyzer's exit status and -c
  // takes the command as one argument, hence the second round of quoting. The typescript itself
  // goes to /dev/null.
  const auto terminal = tarvelo::test::runCommand("script -qec " + quoted(command) + " /dev/null");
  EXPECT_EQ(terminal.status, 0) << terminal.output;
  EXPECT_NE(terminal.output.find("6 frames, "), std::string::npos) << terminal.output;
  EXPECT_NE(terminal.output.find(" atoms/s"), std::string::npos) << terminal.output;

  const auto silenced =
      tarvelo::test::runCommand("script -qec " + quoted(command + " --no-progress") + " /dev/null");
  EXPECT_EQ(silenced.status, 0);
  EXPECT_EQ(silenced.output, "");

  const CliResult piped = analyze(run_, file("sheet.extxyz"));
  EXPECT_EQ(piped.err, "");
  const CliResult forced = analyze(run_, file("sheet.extxyz") + " --progress");
  EXPECT_NE(forced.err.find("6 frames, "), std::string::npos) << forced.err;
  // Forced progress goes to standard error, so a report piped elsewhere is unchanged.
  EXPECT_EQ(forced.out, piped.out);
}

// Runs each input twice, once with the default reader and once through ASE, and requires equal
// reports and equal warnings. A format joins the test by adding its file, with its options, to the
// list.
TEST_F(AnalyzerFiles, NativeAndAseReadersGiveTheSameReport) {
  std::vector<std::string> files = {file("sheet.extxyz"), file("frame3.extxyz"),
                                    file("sheet.lammpstrj") + " --elements C,O,H",
                                    file("sheet.data") + " --elements C,O,H"};
  // More formats, written by ASE's own writers.
  runPython(*dir_, R"(
import ase.io
frames = ase.io.read('sheet.extxyz', index=':')
ase.io.write('sheet.xyz', frames, format='xyz')
ase.io.write('POSCAR', frames[2], format='vasp', direct=True)
moving = [frames[3].copy() for k in range(3)]
for k, atoms in enumerate(moving):
    atoms.positions[:, 0] += 0.3 * k
ase.io.write('XDATCAR', moving, format='vasp-xdatcar')
ase.io.write('sheet.gro', frames[4], format='gromacs')
)");
  for (const char* name : {"sheet.xyz", "POSCAR", "XDATCAR", "sheet.gro"}) files.push_back(file(name));
  // Takes every regular file in the examples directory except scripts and Markdown pages as a
  // trajectory. An example added there is tested without a change here, but it must be readable
  // with no further options.
  for (const auto& entry : std::filesystem::directory_iterator(TARVELO_EXAMPLES_DIR))
    if (entry.is_regular_file() && entry.path().extension() != ".py" && entry.path().extension() != ".md")
      files.push_back(quoted(entry.path().string()));
  for (const std::string& arguments : files) {
    const CliResult native = analyze(run_, arguments);
    const CliResult ase = analyze(run_, arguments, "TARVELO_READER=ase");
    // The status is checked for the default reader; the ASE run is held to it through the equal
    // report and the equal standard error.
    EXPECT_EQ(native.status, 0) << arguments << native.err;
    EXPECT_EQ(native.out, ase.out) << arguments;
    EXPECT_EQ(native.err, ase.err) << arguments;
  }
}

}  // namespace
}  // namespace tarvelo::test
