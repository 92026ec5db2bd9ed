/*
 * Tests AnalysisSession from end to end: small trajectories are written to a temporary directory,
 * opened through a SessionRequest, and the delivered frames checked for content, order, warnings
 * and errors. Frames are taken either by pulling with next() or by a consumer passed to run().
 * Several tests repeat the same request with different thread counts, because neither results nor
 * order may depend on them. The helpers at the top build sheets, write them as text and turn a
 * delivered frame into a string that two runs can be compared by.
 */
#include "tarvelo/session/analysis_session.hpp"

#include "tarvelo/analysis/bond_distributions.hpp"
#include "tarvelo/analysis/ring_defects.hpp"
#include "tarvelo/analysis/ring_percolation.hpp"
#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"

#include "analysis/fixtures.hpp"
#include "error_of.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

/// A frame as extended XYZ, with the frame's index as its time.
std::string extxyzFrame(const Structure& s, std::size_t time) {
  std::ostringstream out;
  // Ten digits are fewer than a double holds, so positions read back can differ slightly from
  // those in memory. Exact comparisons therefore have to start from the frame as read.
  out.precision(10);
  const Cell& c = s.cell;
  out << s.atoms.size() << "\nLattice=\"" << c.a.x << ' ' << c.a.y << ' ' << c.a.z << ' ' << c.b.x << ' ' << c.b.y
      << ' ' << c.b.z << ' ' << c.c.x << ' ' << c.c.y << ' ' << c.c.z << "\" Properties=species:S:1:pos:R:3 pbc=\""
      << (c.pbc[0] ? 'T' : 'F') << ' ' << (c.pbc[1] ? 'T' : 'F') << ' ' << (c.pbc[2] ? 'T' : 'F') << "\" time="
      << time << '\n';
  // Only carbon and oxygen are told apart; any other atomic number is written as hydrogen.
  for (const Atom& atom : s.atoms)
    out << (atom.atomicNumber == 6 ? "C" : atom.atomicNumber == 8 ? "O" : "H") << ' ' << atom.position.x << ' '
        << atom.position.y << ' ' << atom.position.z << '\n';
  return out.str();
}

/// Frames of an oxidised periodic sheet, each with another epoxide, so that every frame's report differs.
std::vector<Structure> oxidisedFrames(std::size_t count) {
  std::vector<Structure> frames;
  for (std::size_t f = 0; f < count; ++f) {
    Structure sheet = rectangularGraphene(4, 3, {true, true, false});
    sheet.cell.c = {0, 0, 20};
    // Frame f gets f % 5 + 1 epoxides, on the atom pairs (0,1), (4,5), (8,9) and so on. Frame 7
    // has three; frame 5 starts again with one, so from there on frames are told apart by index
    // and time as well.
    for (std::size_t k = 0; k <= f % 5; ++k) addEpoxide(sheet, static_cast<int>(4 * k), static_cast<int>(4 * k + 1));
    frames.push_back(sheet);
  }
  return frames;
}

std::string trajectoryFile(const TempDir& dir, const std::vector<Structure>& frames, const std::string& name) {
  std::string text;
  for (std::size_t f = 0; f < frames.size(); ++f) text += extxyzFrame(frames[f], f);
  return dir.write(name, text);
}

// The index text goes through parseFrameSelection; the defaults take every frame on one thread.
SessionRequest requestFor(const std::string& path, const std::string& index = ":", int threads = 1) {
  SessionRequest request;
  request.path = path;
  request.selection = parseFrameSelection(index);
  request.threads = threads;
  return request;
}

// Pulls until next() returns false. Moving out of `frame` is fine because the next call fills it
// again before it is used. An exception from next() passes through, and the frames gathered so far
// are lost with it.
std::vector<SessionFrame> allFrames(AnalysisSession& session) {
  std::vector<SessionFrame> frames;
  SessionFrame frame;
  while (session.next(frame)) frames.push_back(std::move(frame));
  return frames;
}

/// The numbers of a frame that the outputs show, for comparing two runs.
std::string shown(const SessionFrame& frame) {
  // The stream keeps its default six significant digits, so fractions that differ only beyond them
  // compare as equal. A frame without a time shows as t=-1.
  std::ostringstream out;
  const FrameSummary& s = frame.summary;
  out << s.frame << ' ' << s.atoms << ' ' << s.rings << ' ' << s.intactRings << ' ' << s.intactFraction << ' '
      << s.sp2Fraction << ' ' << s.domains << ' ' << s.largestDomainRings << ' ' << s.percolates[0]
      << s.percolates[1] << s.percolates[2] << " t=" << s.time.value_or(-1) << " rings";
  for (const std::int64_t count : s.ringSizeCounts) out << ' ' << count;
  out << " atoms";
  // The three per-atom arrays are read with one index, so groupKind and intactRings must be at
  // least as long as domain.
  for (std::size_t a = 0; a < frame.atoms.domain.size(); ++a)
    out << ' ' << frame.atoms.groupKind[a] << '/' << frame.atoms.domain[a] << '/' << frame.atoms.intactRings[a];
  return out.str();
}

// The expected strings come from calling the analysis functions directly, one frame after another,
// without a session. Pulled and pushed sessions must both reproduce them exactly on one, two and
// five threads.
TEST(AnalysisSession, FramesComeInFileOrderWithTheSameResultsOnAnyNumberOfThreads) {
  const TempDir dir;
  const std::vector<Structure> frames = oxidisedFrames(12);
  const std::string path = trajectoryFile(dir, frames, "sheets.extxyz");
  std::vector<std::string> expected;
  // Steps like the selection "::2" used below: frames 0, 2, 4, 6, 8 and 10 of the twelve, hence
  // the six selected frames expected later.
  for (std::size_t f = 0; f < frames.size(); f += 2) {
    Structure frame = frames[f];
    // A session completes flat cells before analysis, so the direct calculation takes the same
    // step.
    completeFlatCell(frame);
    const RingPercolationAnalysis analysis = analyzeRingPercolationWithAtoms(frame);
    SessionFrame alone;
    // The summary carries the frame's index in the file, not its place in the selection: the
    // second selected frame is 2, not 1.
    alone.summary = summarizeFrame(analysis.report, f, frame.atoms.size());
    alone.summary.ringSizeCounts = findShortestPathRings(frame, 8).counts;
    alone.summary.time = static_cast<double>(f);
    alone.atoms = analysis.atoms;
    expected.push_back(shown(alone));
  }
  for (const int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    SessionRequest request = requestFor(path, "::2", threads);
    request.ringSizes = 8;
    request.perAtom = true;
    AnalysisSession pulled(request, librarySessionSteps(nullptr));
    std::vector<std::string> got;
    for (const SessionFrame& frame : allFrames(pulled)) got.push_back(shown(frame));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(pulled.framesSelected(), 6u);

    AnalysisSession pushed(request, librarySessionSteps(nullptr));
    std::vector<std::string> delivered;
    pushed.run(nullptr, [&](SessionFrame& frame) { delivered.push_back(shown(frame)); });
    EXPECT_EQ(delivered, expected);
    // A session can be run only once; its frames are used up, and a second run is a logic error,
    // not an empty pass.
    EXPECT_THROW(pushed.run(nullptr, [](SessionFrame&) {}), std::logic_error);
  }
}

TEST(AnalysisSession, RingStatisticsBringTheirDefectsAndTheAnalysisItsDistributions) {
  const TempDir dir;
  // The bond along y of the 4 x 3 sheet's cell (1, 1) turned by 90 degrees: one Stone-Wales defect.
  Structure turned = rectangularGraphene(4, 3, {true, true, false});
  // Atoms 17 and 18 are the ends of the bond. A plain mean is their middle only while both lie in
  // the same image of the cell. Placing them half a bond length to either side along x turns the
  // bond and keeps its length.
  const Vec3 middle = (turned.atoms[17].position + turned.atoms[18].position) * 0.5;
  turned.atoms[17].position = middle + Vec3{bondLength / 2, 0, 0};
  turned.atoms[18].position = middle - Vec3{bondLength / 2, 0, 0};
  const std::vector<Structure> frames{rectangularGraphene(4, 3, {true, true, false}), turned};
  const std::string path = trajectoryFile(dir, frames, "turned.extxyz");
  SessionRequest request = requestFor(path, ":", 2);
  request.ringSizes = 8;
  request.perAtom = true;
  request.analysis.distributions = true;
  AnalysisSession session(request, librarySessionSteps(nullptr));
  const std::vector<SessionFrame> read = allFrames(session);
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    // The frame as read: its text has fewer digits than the one written.
    const RingStatistics rings = findShortestPathRings(read[k].frame, 8);
    const RingDefects defects = findRingDefects(rings);
    // The defect counts are copied into a vector because the summary holds them as one.
    EXPECT_EQ(read[k].summary.defectCounts, std::vector<std::int64_t>(defects.counts.begin(), defects.counts.end()));
    // The atom count may come from the frame in memory, since writing and reading change digits
    // but not the number of atoms.
    EXPECT_EQ(read[k].defectAtoms, ringDefectAtoms(defects, rings, frames[k].atoms.size()));
    ASSERT_TRUE(read[k].report.distributions.has_value());
    EXPECT_EQ(*read[k].report.distributions, bondDistributions(read[k].frame));
  }
  // The turned sheet has one defect of the first kind, the Stone-Wales defect, and none of the
  // other three.
  EXPECT_EQ(read[1].summary.defectCounts, (std::vector<std::int64_t>{1, 0, 0, 0}));
  // Without ring statistics there are no defect counts, and without the option no distributions.
  AnalysisSession plain(requestFor(path), librarySessionSteps(nullptr));
  for (const SessionFrame& frame : allFrames(plain)) {
    EXPECT_TRUE(frame.summary.defectCounts.empty());
    EXPECT_TRUE(frame.defectAtoms.empty());
    EXPECT_FALSE(frame.report.distributions.has_value());
  }
}

TEST(AnalysisSession, CompletesAFlatCellAndSaysSoOnce) {
  const TempDir dir;
  // A sheet as ase.build.graphene makes it: c = 0, periodic along a and b.
  std::vector<Structure> frames(3, rectangularGraphene(4, 3, {true, true, false}));
  // With c = 0 the cell has no volume, which is what makes the session complete it.
  for (Structure& frame : frames) frame.cell.c = {0, 0, 0};
  const std::string path = trajectoryFile(dir, frames, "flat.extxyz");
  AnalysisSession session(requestFor(path), librarySessionSteps(nullptr));
  const std::vector<SessionFrame> read = allFrames(session);
  ASSERT_EQ(read.size(), 3u);
  for (const SessionFrame& frame : read) {
    EXPECT_EQ(frame.cellCompletion, FlatCellCompletion::Completed);
    EXPECT_TRUE(frame.frame.cell.hasVolume());
    // The completed cell gains a third vector but does not become periodic along it.
    EXPECT_EQ(frame.frame.cell.pbc, (std::array<bool, 3>{true, true, false}));
    EXPECT_TRUE(frame.summary.percolates[0]);
  }
  // All three frames were completed, yet only the first carries the warning, so a long trajectory
  // does not repeat it for every frame.
  ASSERT_EQ(read[0].warnings.size(), 1u);
  EXPECT_EQ(read[0].warnings[0].kind, SessionWarningKind::CellCompleted);
  EXPECT_TRUE(read[1].warnings.empty());
}

TEST(AnalysisSession, WarnsAboutFramesWhoseReportIsNoResult) {
  const TempDir dir;
  // Three frames: one with zero atoms, one with oxygen and hydrogen but no carbon, and one with a
  // single carbon atom. Only the last may pass without a warning.
  const std::string path =
      dir.write("odd.xyz", "0\n\n2\n\nO 0 0 0\nH 0.9 0 0\n1\n\nC 0 0 0\n");
  AnalysisSession session(requestFor(path, ":", 2), librarySessionSteps(nullptr));
  const std::vector<SessionFrame> read = allFrames(session);
  ASSERT_EQ(read.size(), 3u);
  ASSERT_EQ(read[0].warnings.size(), 1u);
  EXPECT_EQ(read[0].warnings[0].kind, SessionWarningKind::NoAtoms);
  ASSERT_EQ(read[1].warnings.size(), 1u);
  EXPECT_EQ(read[1].warnings[0].kind, SessionWarningKind::NoCarbon);
  // The warning names the frame it belongs to, also when two threads work on the file.
  EXPECT_EQ(read[1].warnings[0].frame, 1u);
  EXPECT_TRUE(read[2].warnings.empty());
  EXPECT_TRUE(session.endWarnings().empty());
}

TEST(AnalysisSession, APieceStartsWhereItBeginsAndRefusesAFileChangedSince) {
  const TempDir dir;
  const std::string path = trajectoryFile(dir, oxidisedFrames(9), "sheets.extxyz");
  // "-1:" selects the last frame, which can only be found once the frames are counted, so this
  // session knows the total and where each piece begins.
  AnalysisSession counted(requestFor(path, "-1:"), librarySessionSteps(nullptr));
  ASSERT_TRUE(counted.randomAccess());
  ASSERT_EQ(counted.frameCount(), 9u);
  // Selects frames 4 and 6; the end, 8, is excluded.
  AnalysisSession whole(requestFor(path, "4:8:2"), librarySessionSteps(nullptr));
  std::vector<std::string> expected;
  for (const SessionFrame& frame : allFrames(whole)) expected.push_back(shown(frame));
  ASSERT_EQ(expected.size(), 2u);

  SessionRequest piece = requestFor(path, "4:8:2");
  // The start found by the counting session lets another session begin at frame 4. Its selection
  // still uses frame numbers of the whole file, so the results must equal those of the session
  // that was given no start.
  piece.start = counted.pieceStart(4);
  AnalysisSession started(piece, librarySessionSteps(nullptr));
  std::vector<std::string> got;
  for (const SessionFrame& frame : allFrames(started)) got.push_back(shown(frame));
  EXPECT_EQ(got, expected);
  // The frames before the piece were jumped, not read.
  EXPECT_EQ(started.framesSeen(), 8u);

  // Starting at frame 5 would miss frame 4, which the selection wants, so the constructor has to
  // refuse it.
  piece.start = counted.pieceStart(5);
  EXPECT_EQ(errorOf([&] { AnalysisSession(piece, librarySessionSteps(nullptr)); }),
            "A piece of a file cannot start at frame 5 after the first frame it selects, 4.");
  // Back to a valid start, so that the changed file is the only reason left to refuse.
  piece.start = counted.pieceStart(4);
  // The temporary stream closes at the end of this statement, so the added frame is on disk before
  // the next session opens the file. The selected frames themselves are unchanged; the file is
  // refused all the same.
  std::ofstream(path, std::ios::app) << "1\n\nC 0 0 0\n";
  EXPECT_EQ(errorOf([&] { AnalysisSession(piece, librarySessionSteps(nullptr)); }),
            "The file '" + path + "' changed since its frames were counted; count them again to split it.");
}

TEST(AnalysisSession, AReadFailureComesAfterTheFramesBeforeIt) {
  const TempDir dir;
  std::string text;
  for (std::size_t f = 0; f < 6; ++f) text += extxyzFrame(oxidisedFrames(1)[0], f);
  // The seventh frame has "x" where a coordinate belongs, so reading fails there after six good
  // frames.
  text += "2\n\nC 0 0 0\nC 1 x 0\n";
  const std::string path = dir.write("cut.extxyz", text);
  for (const int threads : {1, 3}) {
    AnalysisSession session(requestFor(path, ":", threads), librarySessionSteps(nullptr));
    SessionFrame frame;
    std::size_t read = 0;
    EXPECT_THROW(
        {
          while (session.next(frame)) ++read;
        },
        FrameReadError);
    // The error must wait its turn: with three threads too, all six good frames come out before it
    // is thrown.
    EXPECT_EQ(read, 6u);
    // After the failure the session is at its end; next() returns false and does not throw again.
    EXPECT_FALSE(session.next(frame));
  }
}

TEST(AnalysisSession, AnAnalysisFailureNamesItsFrame) {
  const TempDir dir;
  const std::string path = trajectoryFile(dir, oxidisedFrames(5), "sheets.extxyz");
  SessionSteps steps = librarySessionSteps(nullptr);
  // Copies the library's step before it is replaced, so the wrapper below can pass the other
  // frames on to it.
  const auto analyze = steps.analyzeFrame;
  steps.analyzeFrame = [analyze](SessionFrame& frame, const AnalysisOptions& options, bool perAtom, int ringSizes) {
    // A plain runtime_error is thrown here; the session has to deliver it as a FrameAnalysisError
    // that adds the frame's index and keeps the text.
    if (frame.index == 3) throw std::runtime_error("The frame is bad.");
    analyze(frame, options, perAtom, ringSizes);
  };
  std::vector<std::size_t> delivered;
  AnalysisSession session(requestFor(path, ":", 4), steps);
  try {
    session.run(nullptr, [&](SessionFrame& frame) { delivered.push_back(frame.index); });
    ADD_FAILURE() << "no error";
  } catch (const FrameAnalysisError& error) {
    EXPECT_EQ(error.frame, 3u);
    EXPECT_STREQ(error.what(), "The frame is bad.");
  }
  // Four threads may already have analysed frame 4 when frame 3 fails, but the consumer must see
  // only the frames before the failure, in order.
  EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2}));
}

// Only the first of forty frames is taken. The test passes if destroying the session then returns,
// without hanging or crashing, on one thread and on four.
TEST(AnalysisSession, AConsumerMayLeaveBeforeTheEnd) {
  const TempDir dir;
  const std::string path = trajectoryFile(dir, oxidisedFrames(40), "sheets.extxyz");
  for (const int threads : {1, 4}) {
    AnalysisSession session(requestFor(path, ":", threads), librarySessionSteps(nullptr));
    SessionFrame frame;
    ASSERT_TRUE(session.next(frame));
    EXPECT_EQ(frame.index, 0u);
  }  // the session ends with frames still being read and analysed
}

TEST(AnalysisSession, RefusesRequestsOutOfRange) {
  const TempDir dir;
  const std::string path = trajectoryFile(dir, oxidisedFrames(1), "sheet.extxyz");
  SessionRequest request = requestFor(path);
  request.threads = -1;
  EXPECT_EQ(errorOf([&] { AnalysisSession(request, librarySessionSteps(nullptr)); }),
            "The number of threads must be from 1 to 1024, or 0 for one per core, not -1.");
  // Zero threads is a valid request, which leaves the ring size as the only thing to refuse.
  request.threads = 0;
  request.ringSizes = 2;
  EXPECT_EQ(errorOf([&] { AnalysisSession(request, librarySessionSteps(nullptr)); }),
            "The largest ring size must be between 3 and 24, not 2.");
  // Zero is accepted although it lies below the range of 3 to 24. threads() reports the number
  // actually chosen, so it is at least 1 and not the 0 that was asked for.
  request.ringSizes = 0;
  AnalysisSession everyCore(request, librarySessionSteps(nullptr));
  EXPECT_GE(everyCore.threads(), 1);
}

}  // namespace
}  // namespace tarvelo::test

namespace tarvelo::test {
namespace {

/// The kind of what the action throws; Other when it throws nothing of the library's.
template <class Action>
core::ErrorKind kindOf(Action&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return core::errorKindOf(error);
  }
  // Without this failure, an action that throws nothing would pass wherever Other is the expected
  // kind.
  ADD_FAILURE() << "no error";
  return core::ErrorKind::Other;
}

TEST(AnalysisSession, ErrorsSayTheirKind) {
  using core::ErrorKind;
  const TempDir dir;
  const std::string sheet = dir.write("sheet.xyz", "1\n\nC 0 0 0\n");
  const std::string bad = dir.write("bad.extxyz", "2\n\nC 0 0 0\nC 1 x 0\n");
  // "inf" is read as a number, so this file gets past the reader and fails only in the analysis,
  // unlike the "x" in the file above.
  const std::string nonFinite = dir.write("inf.xyz", "1\n\nC 0 inf 0\n");
  // Opens the file and pulls every frame, so errors from the constructor and from later reading or
  // analysis all reach kindOf.
  const auto open = [](const std::string& path, const std::string& index = ":") {
    core::AnalysisSession session(requestFor(path, index), core::librarySessionSteps(nullptr));
    core::SessionFrame frame;
    while (session.next(frame)) {
    }
  };
  EXPECT_EQ(kindOf([&] { open(dir.file("missing.xyz")); }), ErrorKind::FileNotFound);
  // The directory exists but is no readable trajectory, so the kind is File and not FileNotFound.
  EXPECT_EQ(kindOf([&] { open(dir.path().string()); }), ErrorKind::File);
  EXPECT_EQ(kindOf([&] { open(bad); }), ErrorKind::Format);
  EXPECT_EQ(kindOf([&] { open(nonFinite); }), ErrorKind::Analysis);
  EXPECT_EQ(kindOf([&] { core::parseFrameSelection("1:2:0"); }), ErrorKind::Usage);
  core::SessionRequest request = requestFor(sheet);
  request.threads = -1;
  EXPECT_EQ(kindOf([&] { core::AnalysisSession(request, core::librarySessionSteps(nullptr)); }), ErrorKind::Usage);
  // Starts from a fresh request, since the thread count of -1 would otherwise be refused first.
  request = requestFor(sheet);
  request.trajectory.topology = dir.file("missing.gro");
  // A missing topology file has the kind Other, whereas a missing trajectory has FileNotFound.
  EXPECT_EQ(kindOf([&] { core::AnalysisSession(request, core::librarySessionSteps(nullptr)); }), ErrorKind::Other);
  // What a file read through a session fails with stays what it was.
  try {
    open(bad);
  } catch (const core::FrameReadError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Format);
    EXPECT_NE(std::string(error.what()).find("Line 4 of '" + bad + "'"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tarvelo::test
