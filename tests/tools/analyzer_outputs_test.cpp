// The analyzer's output files against other users, signals and mistakes: what a run leaves behind
// when it succeeds, fails or is stopped. Tests that need a second user run as root (as the test
// machine does) and take 'nobody' through setpriv.
#include "cli_run.hpp"
#include "run_command.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvelo::test {
namespace {

namespace fs = std::filesystem;

const std::string benzeneXyz =
    "12\nbenzene\n"
    "C 1.39 0 0\nC 0.695 1.2038 0\nC -0.695 1.2038 0\nC -1.39 0 0\nC -0.695 -1.2038 0\nC 0.695 -1.2038 0\n"
    "H 2.47 0 0\nH 1.235 2.139 0\nH -1.235 2.139 0\nH -2.47 0 0\nH -1.235 -2.139 0\nH 1.235 -2.139 0\n";

bool canActAsAnotherUser() {
  return ::geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") == 0;
}

const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups";

std::vector<std::string> staged(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename().string().rfind(".tarvelo-", 0) == 0) names.push_back(entry.path().string());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// A target that another user made first gives neither its mode nor its special bits to the report:
// the report gets 0666 less the umask, or the old mode without set-user-ID, set-group-ID and
// sticky bits when the old file was ours.
TEST(AnalyzerOutputs, TheReportTakesNoModeFromAnotherUsersFile) {
  if (!canActAsAnotherUser()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(01777));  // a shared directory such as /tmp
  const std::string input = dir.write("benzene.xyz", benzeneXyz);
  const struct {
    const char* name;
    bool theirs;
    mode_t before;
    mode_t after;
  } cases[] = {
      {"theirs-0666.json", true, 0666, 0644},
      {"theirs-4755.json", true, 04755, 0644},
      {"ours-0640.json", false, 0640, 0640},
      {"ours-6755.json", false, 06755, 0755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir.file(c.name);
    const std::string create =
        std::string(c.theirs ? asNobody + " " : "") + "sh -c " +
        quoted("echo old > " + quoted(target) + " && chmod " + std::to_string(c.before / 01000) +
               std::to_string(c.before / 0100 % 8) + std::to_string(c.before / 010 % 8) +
               std::to_string(c.before % 8) + " " + quoted(target));
    ASSERT_EQ(std::system(create.c_str()), 0);
    const CliResult result = analyze(dir, quoted(input) + " --output " + quoted(target), "umask 022;");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(modeOf(target) & 07777, c.after);
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_NE(readFile(target), "old\n");
  }
  EXPECT_TRUE(staged(dir.path()).empty());
}

// Devices, FIFOs and links to them are written in place, never replaced by a regular file.
TEST(AnalyzerOutputs, TargetsThatAreNoRegularFilesAreWrittenInPlace) {
  TempDir dir;
  const std::string input = dir.write("benzene.xyz", benzeneXyz);
  const CliResult expected = analyze(dir, quoted(input));
  const std::string link = dir.file("null-link");
  fs::create_symlink("/dev/null", link);
  for (const std::string& target : {std::string("/dev/null"), link}) {
    const CliResult result = analyze(dir, quoted(input) + " --output " + quoted(target) + " --annotate " +
                                              quoted(target == link ? "/dev/null" : link));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
  }
  // A link to standard output's file is standard output: the file gets the report, the link stays.
  const std::string toStdout = dir.file("stdout-link");
  fs::create_symlink("/proc/self/fd/1", toStdout);
  const CliResult throughLink = analyze(dir, quoted(input) + " --output " + quoted(toStdout));
  EXPECT_EQ(throughLink.status, 0) << throughLink.err;
  EXPECT_EQ(throughLink.out, expected.out);
  EXPECT_TRUE(S_ISLNK(modeOf(toStdout)));
  const std::string fifo = dir.file("report.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(fifo); });
  const CliResult result = analyze(dir, quoted(input) + " --output " + quoted(fifo));
  reader.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(received, expected.out);
  EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
  EXPECT_TRUE(staged(dir.path()).empty());
}

// In a sticky directory (/tmp) a link, FIFO or device under an output's name that neither the user
// nor the directory's owner made may have been planted by another user: it is refused, before
// anything is read, instead of being followed into a device or handing the report to whoever
// reads the FIFO (or blocking until someone does). The user's own and the directory owner's
// are written in place; so is /dev/stdout.
TEST(AnalyzerOutputs, LinksAndFifosAnotherUserPlantsAreRefused) {
  if (!canActAsAnotherUser()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(01777));
  const std::string input = dir.write("benzene.xyz", benzeneXyz);
  fs::permissions(input, fs::perms(0644));
  const std::string theirs = dir.file("theirs");  // a sticky directory of nobody's
  ASSERT_EQ(std::system((asNobody + " sh -c " + quoted("mkdir " + quoted(theirs) + " && chmod 1777 " +
                                                       quoted(theirs)))
                            .c_str()),
            0);
  const auto plant = [&](const std::string& command) {
    ASSERT_EQ(std::system((asNobody + " sh -c " + quoted(command)).c_str()), 0) << command;
  };
  const std::string link = dir.file("link.json"), fifo = dir.file("fifo.json"),
                    annotation = dir.file("fifo.extxyz"), ownersLink = theirs + "/link.json";
  plant("ln -s /dev/null " + quoted(link));
  plant("mkfifo " + quoted(fifo) + " " + quoted(annotation));
  plant("ln -s /dev/null " + quoted(ownersLink));
  const std::string ownLink = dir.file("own.json");
  fs::create_symlink("/dev/null", ownLink);
  const struct {
    std::string arguments;
    int status;
    std::string err;
  } cases[] = {
      {"--output " + quoted(link), 1,
       "Could not write '" + link +
           "': it is a symbolic link of another user in a sticky directory, which is never followed.\n"},
      {"--output " + quoted(fifo), 1,
       "Could not write '" + fifo + "': it is a FIFO of another user in a sticky directory, which is never "
                                    "written into.\n"},
      {"--annotate " + quoted(annotation), 1,
       "Could not write '" + annotation + "': it is a FIFO of another user in a sticky directory, which is "
                                          "never written into.\n"},
      {"--output " + quoted(ownersLink), 0, ""},
      {"--output " + quoted(ownLink), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Before anything was decided on the opened file, a FIFO without a reader blocked the run.
    const CliResult result = analyze(dir, quoted(input) + " " + c.arguments, "timeout 20");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  for (const std::string& planted : {link, ownersLink, ownLink}) EXPECT_TRUE(S_ISLNK(modeOf(planted)));
  EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
  EXPECT_TRUE(staged(dir.path()).empty());

  // /dev/stdout is written in place whether standard output is a pipe or a file.
  const std::string expected = analyze(dir, quoted(input)).out;
  const std::string toPipe = quoted(TARVELO_ANALYZER) + " " + quoted(input) + " --output /dev/stdout | cat";
  const auto piped = runCommand(asNobody + " sh -c " + quoted(toPipe));
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output, expected);
  const CliResult toFile = analyze(dir, quoted(input) + " --output /dev/stdout", asNobody);
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, expected);
}

// An output that is an input (the trajectory or the topology) or another output is refused before
// anything is read or written.
TEST(AnalyzerOutputs, OutputsThatNameAnInputOrEachOtherAreRefused) {
  TempDir dir;
  const std::string input = dir.write("t.extxyz", benzeneXyz);
  fs::create_directory(dir.file("pictures"));
  const std::string topology = dir.write("pictures/conf.gro", "topology\n");
  const std::string withTopology = " --topology " + quoted(topology) + " ";
  const struct {
    std::string arguments;
    std::string named;
  } cases[] = {
      {"--output " + quoted(input), "'" + input + "' is the trajectory file"},
      {"--annotate " + quoted(dir.file("./t.extxyz")), "is the trajectory file"},
      {"--output " + quoted(dir.file("x.json")) + " --annotate " + quoted(dir.file("x.json")),
       "--output '" + dir.file("x.json") + "' and --annotate '" + dir.file("x.json") + "' are the same file"},
      {"--output " + quoted(dir.file("x")) + " --svg " + quoted(dir.file("x")), "are the same file"},
      {"--svg " + quoted(dir.file("pictures")) + " --output " + quoted(dir.file("pictures/r.json")),
       "lies in the --svg directory"},
      {"--svg " + quoted(dir.path().string()),
       "The trajectory file '" + input + "' lies in the --svg directory"},
      {withTopology + "--output " + quoted(topology),
       "--output '" + topology + "' is the topology file '" + topology + "', which it would overwrite."},
      {withTopology + "--annotate " + quoted(dir.file("pictures/../pictures/conf.gro")),
       "is the topology file '" + topology + "'"},
      {withTopology + "--svg " + quoted(dir.file("pictures")),
       "The topology file '" + topology + "' lies in the --svg directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliResult result = analyze(dir, quoted(input) + " " + c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_EQ(readFile(input), benzeneXyz);
    EXPECT_EQ(readFile(topology), "topology\n");
  }
  EXPECT_FALSE(fs::exists(dir.file("x.json")));
  const CliResult twice = analyze(dir, quoted(input) + " --output /dev/null --annotate /dev/null");
  EXPECT_EQ(twice.status, 0) << twice.err;
}

// The course chart runs along the time where the file gives one (extended XYZ's time=), along the
// timestep where it gives that (a LAMMPS dump), along the frame otherwise; the CSV report has a
// column for each the file gives.
TEST(AnalyzerOutputs, TheCourseChartAndTheCsvReportRunAlongTheFilesTime) {
  TempDir dir;
  std::string timed, dump;
  for (const char* time : {"2.5", "7.5", "40"}) {
    std::string frame = benzeneXyz;
    frame.replace(frame.find("benzene"), 7, std::string("time=") + time + " Properties=species:S:1:pos:R:3");
    timed += frame;
    dump += std::string("ITEM: TIMESTEP\n") + (time[0] == '2' ? "0" : time[0] == '7' ? "500" : "2000") +
            "\nITEM: NUMBER OF ATOMS\n12\nITEM: BOX BOUNDS ff ff ff\n-10 10\n-10 10\n-10 10\n"
            "ITEM: ATOMS id element x y z\n";
    std::istringstream lines(benzeneXyz.substr(benzeneXyz.find("benzene\n") + 8));
    int id = 0;
    for (std::string line; std::getline(lines, line);) dump += std::to_string(++id) + " " + line + "\n";
  }
  const struct {
    const char* name;
    std::string content;
    const char* axis;
    std::vector<std::string> csvStarts;  ///< the header's, then each row's
  } cases[] = {
      {"timed.extxyz", timed, ">Time</text>", {"frame,time,rings,", "0,2.5,1,", "1,7.5,1,", "2,40,1,"}},
      {"steps.lammpstrj",
       dump,
       ">Timestep</text>",
       {"frame,timestep,rings,", "0,0,1,", "1,500,1,", "2,2000,1,"}},
      {"plain.xyz", benzeneXyz + benzeneXyz, ">Frame</text>", {"frame,rings,", "0,1,", "1,1,"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir.write(c.name, c.content);
    const std::string pictures = dir.file(std::string(c.name) + "-pictures");
    const CliResult run = analyze(dir, quoted(input) + " --svg " + quoted(pictures));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readFile(pictures + "/course.svg").find(c.axis), std::string::npos);
    const CliResult csv = analyze(dir, quoted(input) + " --report csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::istringstream rows(csv.out);
    std::string row;
    for (const std::string& start : c.csvStarts) {
      ASSERT_TRUE(std::getline(rows, row));
      EXPECT_EQ(row.rfind(start, 0), 0u) << row;
    }
    EXPECT_FALSE(std::getline(rows, row)) << row;
  }
}

// The picture directory is replaced whole when the run is complete: a later run leaves only its
// own pictures, a directory holding anything else is refused up front, and a failed run changes
// nothing.
TEST(AnalyzerOutputs, ThePictureDirectoryIsReplacedWhole) {
  TempDir dir;
  const std::string input = dir.write("two.xyz", benzeneXyz + benzeneXyz);
  const std::string pictures = dir.file("pictures");
  ASSERT_EQ(analyze(dir, quoted(input) + " --index 0 --svg " + quoted(pictures)).status, 0);
  const CliResult second = analyze(dir, quoted(input) + " --index 1 --svg " + quoted(pictures));
  EXPECT_EQ(second.status, 0) << second.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pictures))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"course.svg", "frame-000001.svg"}));
  // Titled by the file's base name and the frame's index: a long path would push the index out.
  EXPECT_NE(readFile(pictures + "/frame-000001.svg").find(">two.xyz, frame 1</text>"), std::string::npos);
  EXPECT_NE(readFile(pictures + "/course.svg").find(">two.xyz</text>"), std::string::npos);

  fs::create_directory(pictures + "/frame-000003.svg");
  const CliResult refused =
      analyze(dir, quoted(input) + " --svg " + quoted(pictures) + " --output " + quoted(dir.file("r.json")));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Could not write '" + pictures +
                             "': it holds 'frame-000003.svg', which is no picture of a run, and the run "
                             "replaces the directory whole.\n");
  EXPECT_FALSE(fs::exists(dir.file("r.json")));
  EXPECT_TRUE(fs::exists(pictures + "/frame-000001.svg"));
  EXPECT_TRUE(staged(dir.path()).empty());
}

// A file name or option value with a line break stays on its one line of the message.
TEST(AnalyzerOutputs, MessagesEscapeControlCharacters) {
  TempDir dir;
  const std::string bad = dir.write("bad\nwarning: frame 0.xyz", "2\n\nC 0 0 0\nC 1 x 0\n");
  const CliResult read = analyze(dir, quoted(bad));
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.err.rfind("could not read " + dir.file("bad\\nwarning: frame 0.xyz") + ": Line 4 of '" +
                               dir.file("bad\\nwarning: frame 0.xyz") + "'",
                           0),
            0u)
      << read.err;
  EXPECT_EQ(read.err.find('\n'), read.err.size() - 1) << read.err;
  const CliResult option = analyze(dir, quoted(bad) + " --elements " + quoted("C,X\nx"));
  EXPECT_EQ(option.status, 2);
  EXPECT_NE(option.err.find("X\\nx"), std::string::npos) << option.err;
  EXPECT_EQ(option.err.find('\n'), option.err.size() - 1) << option.err;
}

// A name of up to 255 bytes leaves room for the temporary name.
TEST(AnalyzerOutputs, LongTargetNamesAreWritten) {
  TempDir dir;
  const std::string input = dir.write("benzene.xyz", benzeneXyz);
  for (const std::size_t length : {245u, 255u}) {
    const std::string target = dir.file(std::string(length - 5, 'r') + ".json");
    const CliResult result = analyze(dir, quoted(input) + " --output " + quoted(target) + " --svg " +
                                              quoted(dir.file(std::string(length, 'p'))));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(target));
  }
}

// An existing picture directory that the user cannot replace fails before any frame is read (the
// input here would fail later, with another message).
TEST(AnalyzerOutputs, EveryOutputDirectoryIsCheckedFirst) {
  if (!canActAsAnotherUser()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const std::string input = dir.write("bad.xyz", "2\n\nC 0 0 0\nC 1 x 0\n");
  fs::permissions(input, fs::perms(0644));
  fs::create_directory(dir.file("shared"));
  fs::permissions(dir.file("shared"), fs::perms(01777));
  const std::string pictures = dir.file("shared/pictures");
  fs::create_directory(pictures);  // root's, 0755
  const CliResult result = analyze(dir, quoted(input) + " --svg " + quoted(pictures), asNobody);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Could not write '" + pictures + "': Permission denied.\n");
}

/// Starts the analyzer with the arguments, its standard output thrown away and its standard error
/// into `err`, without core dumps (SIGQUIT and SIGXCPU would leave one).
pid_t startAnalyzer(const std::vector<std::string>& arguments, const std::string& err) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const struct rlimit noCore {};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::dup2(::open("/dev/null", O_WRONLY), 1);
  ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
  std::vector<char*> argv{const_cast<char*>(TARVELO_ANALYZER)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(TARVELO_ANALYZER, argv.data());
  ::_exit(127);
}

// Every signal whose default ends the process and that is sent from outside removes what the run
// staged and ends it by the same signal (status 128 + N in a shell); a closed standard output is a
// write error, not SIGPIPE.
TEST(AnalyzerOutputs, SignalsRemoveTheStagedFiles) {
  TempDir dir;
  const std::string fifo = dir.file("frames.extxyz");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                           SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = startAnalyzer({fifo, "--output", dir.file("r.json"), "--annotate",
                                       dir.file("a.extxyz"), "--svg", dir.file("pictures"), "--threads", "2"},
                                      "/dev/null");
    // Hand over one frame and keep the pipe open: the run waits for more with its outputs staged.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, benzeneXyz.data(), benzeneXyz.size()), static_cast<ssize_t>(benzeneXyz.size()));
    for (int wait = 0; wait < 200 && staged(dir.path()).size() < 3; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(staged(dir.path()).size(), 3u);
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(staged(dir.path()).empty());
    EXPECT_FALSE(fs::exists(dir.file("r.json")));
    fs::remove(fifo);
  }
  const std::string input = dir.write("benzene.xyz", benzeneXyz);
  // The reader closes its end at once; the report comes later, into a pipe nobody reads.
  const std::string err = dir.file("pipe-stderr.txt");
  const auto closed =
      runCommand("bash -c " + quoted(quoted(TARVELO_ANALYZER) + " " + quoted(input) + " 2>" + quoted(err) +
                                     " | (exec 0<&-; sleep 1); echo ${PIPESTATUS[0]}"));
  EXPECT_EQ(closed.output, "1\n");
  EXPECT_EQ(readFile(err), "could not write the report to standard output\n");
}

// The report is written into its staged file as the frames come, not held to the end (a trajectory
// of any length fits in memory); standard output's report is staged in TMPDIR, so that a TMPDIR
// that cannot take it fails the run before anything is read.
TEST(AnalyzerOutputs, TheReportIsStagedAsTheFramesCome) {
  TempDir dir;
  const std::string fifo = dir.file("frames.xyz");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = startAnalyzer({fifo, "--output", dir.file("r.json")}, "/dev/null");
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::string batch;
  for (int k = 0; k < 1000; ++k) batch += benzeneXyz;
  // Batches until the run, waiting for more frames, has the report of those it has in its staged
  // file: however much the reader takes at once, it hands on the frames it has while it waits.
  std::string frames;
  std::uintmax_t size = 0;
  for (int batches = 0; batches < 200 && size == 0; ++batches) {
    ASSERT_EQ(::write(writer, batch.data(), batch.size()), static_cast<ssize_t>(batch.size()));
    frames += batch;
    for (int wait = 0; wait < 10 && size == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (const std::string& path : staged(dir.path())) size = fs::file_size(path);
    }
  }
  EXPECT_GT(size, 0u);
  ::close(writer);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  fs::remove(fifo);
  const std::string input = dir.write("frames.xyz", frames);
  EXPECT_EQ(readFile(dir.file("r.json")), analyze(dir, quoted(input)).out);

  const CliResult missing = analyze(dir, quoted(input), "TMPDIR=" + quoted(dir.file("missing")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.out.empty());
  EXPECT_EQ(missing.err, "Could not write a temporary file in '" + dir.file("missing") +
                             "': No such file or directory.\n");
}

// A signal while pictures are being written, with hundreds staged, removes them all and the staged
// directory too, and no write fails first for want of the directory the removal took away.
TEST(AnalyzerOutputs, SignalsWhilePicturesAreWrittenLeaveNothing) {
  TempDir dir;
  std::string frames;
  for (int k = 0; k < 20000; ++k) frames += benzeneXyz;
  const std::string input = dir.write("many.xyz", frames);
  const std::string err = dir.file("stderr.txt");
  const auto pictures = [&] {
    std::size_t count = 0;
    for (const std::string& path : staged(dir.path()))
      if (fs::is_directory(path))
        count += static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {}));
    return count;
  };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t child = startAnalyzer({input, "--svg", dir.file("pictures"), "--annotate",
                                       dir.file("a.extxyz"), "--threads", "2"}, err);
    for (int wait = 0; wait < 500 && pictures() < 300; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(staged(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(readFile(err), "");
    EXPECT_FALSE(fs::exists(dir.file("pictures")));
  }
}

// Under a limit on file sizes (ulimit -f) a write fails with its reason instead of SIGXFSZ ending
// the run, and what was staged is removed.
TEST(AnalyzerOutputs, AFileSizeLimitIsAWriteError) {
  if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs prlimit";
  TempDir dir;
  std::string frames;
  for (int k = 0; k < 100; ++k) frames += benzeneXyz;
  const std::string input = dir.write("frames.xyz", frames);
  const std::string report = dir.file("r.json"), annotation = dir.file("a.extxyz");
  const struct {
    std::string arguments;
    std::string err;
  } cases[] = {
      {"--output " + quoted(report), "Could not write '" + report + "': File too large.\n"},
      {"--annotate " + quoted(annotation) + " --output /dev/null",
       "Could not write '" + annotation + "': File too large.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliResult result = analyze(dir, quoted(input) + " " + c.arguments, "prlimit --fsize=4096");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(staged(dir.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(report));
    EXPECT_FALSE(fs::exists(annotation));
  }
}

}  // namespace
}  // namespace tarvelo::test
