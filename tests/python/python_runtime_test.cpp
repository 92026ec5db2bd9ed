/*
 * Checks which Python interpreter is chosen, what the runtime records about it, and how Python use
 * is refused outside the runtime's lifetime. Tests of the live runtime and of
 * discoverPythonExecutable run in this process. Since a process can start Python only once, the
 * others launch the probe program through the shell and compare its printed lines. Those commands
 * set or clear TARVELO_PYTHON and VIRTUAL_ENV where an interpreter is to be chosen, so the
 * developer's own shell does not decide the outcome.
 */
#include "tarvelo/python/python_runtime.hpp"

#include "run_command.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

using tarvelo::test::TempDir;

/// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer getenv
  // returned. An empty optional unsets the variable, which differs from setting it to an empty
  // string. The name is kept as a pointer and must outlive the object; the callers pass literals.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  // A copy would restore the variable a second time, possibly over a newer value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PythonRuntime, TheTestProcessRuntimeIsLiveAndProbed) {
  PythonRuntime* runtime = PythonRuntime::current();
  // An assertion that stops the test, since the lines below dereference the pointer.
  ASSERT_NE(runtime, nullptr);
  EXPECT_TRUE(runtime->ready);
  EXPECT_EQ(runtime->errorMessage, "");
  EXPECT_EQ(runtime->pythonVersion.rfind("3.", 0), 0u);
  EXPECT_FALSE(runtime->aseVersion.empty());
  EXPECT_FALSE(runtime->executablePath().empty());
}

// The constructor has to throw before it disturbs the running interpreter, so current() must still
// return the first runtime afterwards.
TEST(PythonRuntime, SecondRuntimeIsRefused) {
  PythonRuntime* first = PythonRuntime::current();
  try {
    PythonRuntime second;
    ADD_FAILURE() << "a second interpreter started";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The interpreter is already running");
  }
  EXPECT_EQ(PythonRuntime::current(), first);
}

// The expected order is TARVELO_PYTHON, then bin/python under VIRTUAL_ENV, then the interpreter
// set at build time. A candidate that is unset, empty, missing or a directory gives way to the
// next one. The files are empty, so a match here says nothing about whether the choice can run.
TEST(DiscoverPythonExecutable, CandidatesInOrder) {
  TempDir dir;
  const std::string fakePython = dir.write("python-here", "");
  std::filesystem::permissions(fakePython, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(dir.path() / "venv" / "bin");
  const std::string venvPython = dir.write("venv/bin/python", "");
  std::filesystem::create_directories(dir.path() / "emptyvenv");

  const struct {
    std::optional<std::string> tarveloPython;
    std::optional<std::string> virtualEnv;
    std::string expected;
  } cases[] = {
      {fakePython, dir.file("venv"), fakePython},
      {dir.file("missing"), dir.file("venv"), venvPython},
      {std::string(), dir.file("venv"), venvPython},
      {std::nullopt, dir.file("venv"), venvPython},
      {dir.file("missing"), std::nullopt, TARVELO_BUILD_PYTHON},
      {std::nullopt, dir.file("emptyvenv"), TARVELO_BUILD_PYTHON},
      {std::nullopt, std::string(), TARVELO_BUILD_PYTHON},
      {dir.path().string(), std::nullopt, TARVELO_BUILD_PYTHON},  // a directory is no interpreter
  };
  for (const auto& c : cases) {
    // Both variables are set or cleared in each round and restored at its end, so no case sees the
    // values of another.
    ScopedEnv python("TARVELO_PYTHON", c.tarveloPython);
    ScopedEnv venv("VIRTUAL_ENV", c.virtualEnv);
    EXPECT_EQ(discoverPythonExecutable(), c.expected)
        << c.tarveloPython.value_or("<unset>") << " " << c.virtualEnv.value_or("<unset>");
  }
}

using ProbeResult = tarvelo::test::CommandResult;

/// Runs the probe program, which starts an interpreter in a process of its own.
ProbeResult probe(const std::string& environment) {
  // The environment text goes in front of the command as it is, so callers quote paths themselves.
  // Standard error is merged in, which lets tests see warnings along with the printed lines.
  return tarvelo::test::runCommand(environment + " " TARVELO_RUNTIME_PROBE " 2>&1");
}

TEST(PythonRuntime, MissingAseIsRecordedNotThrown) {
  TempDir dir;
  // The space in the name also checks that the path survives quoting and is reported whole.
  const std::string venv = dir.file("bare venv");
  // Without system site packages the environment has a working interpreter but no ase, which is
  // the state under test.
  ASSERT_EQ(std::system(("/usr/bin/python3 -m venv --without-pip '" + venv + "'").c_str()), 0);
  const ProbeResult result = probe("env -u TARVELO_PYTHON VIRTUAL_ENV='" + venv + "'");
  // The probe returns 2 when the constructor throws, so status 0 together with ready=0 shows that
  // the failure was only recorded.
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("executable=" + venv + "/bin/python\nready=0\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("error=Interpreter: " + venv +
                               "/bin/python\nModuleNotFoundError: No module named 'ase'"),
            std::string::npos)
      << result.output;
}

TEST(PythonRuntime, TarveloPythonThatIsNoInterpreterIsReportedOnceAndSkipped) {
  TempDir dir;
  const std::string notPython = dir.write("not-python", "#!/bin/sh\necho hello\n");
  std::filesystem::permissions(notPython, std::filesystem::perms::owner_all);
  // The paths are a directory, a script that prints something else, a text file, and a program
  // that succeeds silently. The last one shows that exit status 0 alone does not prove an
  // interpreter.
  for (const std::string& path :
       {dir.path().string(), notPython, std::string("/etc/passwd"), std::string("/bin/true")}) {
    const ProbeResult result = probe("env -u VIRTUAL_ENV TARVELO_PYTHON='" + path + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    // Comparing the whole output also proves that the warning appears exactly once and that the
    // fallback is fully usable.
    EXPECT_EQ(result.output, "warning: TARVELO_PYTHON='" + path +
                                 "' is not a Python interpreter; it is ignored.\n"
                                 "executable=" TARVELO_BUILD_PYTHON "\nready=1\nerror=\n");
  }
}

TEST(PythonRuntime, BundledInterpreterOnlyWhereNobodyElseCanChangeIt) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directories(dir.path() / "bin");
  // The bundled interpreter is looked up relative to the program, so the probe is copied to
  // bin/probe beside lib/tarvelo/python/bin/python3 in the same prefix.
  const fs::path program = dir.path() / "bin" / "probe";
  fs::copy_file(TARVELO_RUNTIME_PROBE, program);
  const fs::path bin = dir.path() / "lib" / "tarvelo" / "python" / "bin";
  fs::create_directories(bin);
  fs::create_symlink("/usr/bin/python3", bin / "python3");
  // The reported path is the resolved target, not the symlink, so the expected value is resolved
  // too.
  const std::string bundled = fs::canonical("/usr/bin/python3").string();

  // The sticky bit keeps other users from renaming or deleting entries they do not own, but not
  // from adding new ones. It therefore makes a writable prefix acceptable, as in the second case,
  // yet not a writable directory that holds the interpreter itself, as in the last.
  const struct {
    fs::path directory;  ///< made writable by others; empty = none
    fs::perms extra;
    std::string expected;
  } cases[] = {
      {{}, fs::perms::none, bundled},
      {dir.path(), fs::perms::others_write | fs::perms::sticky_bit, bundled},  // like /tmp
      {dir.path(), fs::perms::others_write, TARVELO_BUILD_PYTHON},
      {dir.path() / "lib", fs::perms::others_write, TARVELO_BUILD_PYTHON},
      {dir.path() / "lib" / "tarvelo", fs::perms::others_write, TARVELO_BUILD_PYTHON},
      {dir.path() / "lib" / "tarvelo" / "python", fs::perms::others_write, TARVELO_BUILD_PYTHON},
      {bin, fs::perms::others_write, TARVELO_BUILD_PYTHON},
      {bin, fs::perms::others_write | fs::perms::sticky_bit, TARVELO_BUILD_PYTHON},
  };
  for (const auto& c : cases) {
    // The extra bits are added here and removed at the end of the round, so each case has only its
    // own directory opened up.
    if (!c.directory.empty()) fs::permissions(c.directory, c.extra, fs::perm_options::add);
    const ProbeResult result =
        tarvelo::test::runCommand("env -u TARVELO_PYTHON -u VIRTUAL_ENV '" + program.string() + "' 2>&1");
    // Only the first line is compared, because the lines after it depend on which packages that
    // interpreter has.
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "executable=" + c.expected)
        << c.directory << "\n"
        << result.output;
    if (!c.directory.empty()) fs::permissions(c.directory, c.extra, fs::perm_options::remove);
  }
}

TEST(PythonRuntime, NothingIsImportedFromOrWrittenToTheWorkingDirectory) {
  TempDir work;
  TempDir modules;
  // Each would leave a mark if the interpreter imported it.
  for (const char* name : {"ase.py", "numpy.py", "json.py"})
    work.write(name, "open('" + work.file("imported") + "', 'a').write(__name__)\n");
  // This module is meant to be imported, through PYTHONPATH. Python would normally cache its
  // bytecode next to it, so the absent __pycache__ checked below shows that such writing is off.
  modules.write("plain_module.py", "value = 1\n");
  const ProbeResult result = tarvelo::test::runCommand(
      "cd '" + work.path().string() + "' && env -u TARVELO_PYTHON -u VIRTUAL_ENV PYTHONPATH='" +
      modules.path().string() +
      "' " TARVELO_RUNTIME_PROBE " run 'import json, numpy, ase.io, plain_module' 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("ready=1\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("run: no error\n"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(work.file("imported")))
      << tarvelo::test::readFile(work.file("imported"));
  EXPECT_FALSE(std::filesystem::exists(work.file("__pycache__")));
  EXPECT_FALSE(std::filesystem::exists(modules.file("__pycache__")));
}

TEST(PythonRuntime, AnActivatedVirtualEnvironmentStillApplies) {
  TempDir dir;
  const std::string venv = dir.file("venv");
  ASSERT_EQ(
      std::system(("/usr/bin/python3 -m venv --without-pip --system-site-packages '" + venv + "'").c_str()),
      0);
  // The directory name contains the Python version, so the environment's own interpreter is asked
  // for it. The empty end keeps a newline out of the path.
  const std::string sitePackages =
      tarvelo::test::runCommand(
          "'" + venv + "/bin/python' -c 'import sysconfig; print(sysconfig.get_path(\"purelib\"), end=\"\")'")
          .output;
  ASSERT_TRUE(std::filesystem::is_directory(sitePackages)) << sitePackages;
  // The temporary stream closes at the end of the statement, so the module is on disk before the
  // probe starts.
  std::ofstream(sitePackages + "/only_in_this_venv.py") << "value = 1\n";
  const ProbeResult result = probe("env -u TARVELO_PYTHON VIRTUAL_ENV='" + venv + "'");
  // The first module exists only in the environment, while ase comes from the system packages, so
  // importing both shows that the two locations are searched.
  const ProbeResult imported =
      tarvelo::test::runCommand("env -u TARVELO_PYTHON VIRTUAL_ENV='" + venv +
                                "' " TARVELO_RUNTIME_PROBE " run 'import only_in_this_venv, ase' 2>&1");
  EXPECT_NE(imported.output.find("executable=" + venv + "/bin/python\nready=1\n"), std::string::npos)
      << imported.output;
  EXPECT_NE(imported.output.find("run: no error\n"), std::string::npos) << imported.output;
}

TEST(PythonRuntime, PythonWarningsBecomeOneLineEach) {
  // The order of the redirections matters: standard error goes to the captured output first, and
  // only then is standard output discarded. Reversed, both would be lost.
  const ProbeResult result =
      tarvelo::test::runCommand("env -u TARVELO_PYTHON -u VIRTUAL_ENV " TARVELO_RUNTIME_PROBE
                                " run 'import warnings\nwarnings.warn(\"first part\\n  second part\", "
                                "UserWarning)\nwarnings.warn(\"other\")' "
                                "2>&1 >/dev/null");
  EXPECT_EQ(result.output, "warning: first part second part\nwarning: other\n");
}

/// The probe's lines for each public way into Python, for the reason given.
std::string refusals(const std::string& reason) {
  // The lines follow the order of the probe's calls, since the outputs are compared whole. The
  // probe prints a line break as " | ", so the break between context and reason shows up as ": |
  // ".
  std::string lines;
  for (const char* line :
       {"callPython: Failed to probe", "atomsFromStructure: Could not build an Atoms object",
        "structureFromAtoms: Could not convert an Atoms object",
        "computeBandPath: Could not determine the band path for this cell",
        "readTrajectory: Failed to read trajectory '/nonexistent/frames.xyz'",
        "writeDatasetSplits: Failed to write dataset split into '/nonexistent/splits'",
        "ReleasedInterpreterLock: Could not release the Python interpreter lock"})
    lines += std::string(line) + ": | " + reason + "\n";
  return lines;
}

TEST(PythonRuntime, PythonIsRefusedBeforeARuntimeExists) {
  // No environment is prepared, because this mode returns without choosing an interpreter.
  const ProbeResult result = tarvelo::test::runCommand(TARVELO_RUNTIME_PROBE " without-runtime 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output,
            refusals("No Python interpreter is running. A PythonRuntime must be created first."));
}

TEST(PythonRuntime, PythonIsRefusedAfterTheRuntimeEndedAndCannotStartAgain) {
  const ProbeResult result = tarvelo::test::runCommand(
      "env -u TARVELO_PYTHON -u VIRTUAL_ENV " TARVELO_RUNTIME_PROBE " after-end 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  // The second runtime's message has no " | ", as its constructor adds no context line. Status 0
  // above also covers the Atoms object that the probe releases after its runtime ended.
  EXPECT_EQ(
      result.output,
      refusals(
          "The PythonRuntime of this process has ended, and Python cannot run again in the same process.") +
          "second runtime: The PythonRuntime of this process has ended; a second one cannot start Python "
          "again in the same process.\n");
}

TEST(PythonRuntime, EndsCleanlyWhileItsLockIsReleased) {
  const ProbeResult result = tarvelo::test::runCommand(
      "env -u TARVELO_PYTHON -u VIRTUAL_ENV " TARVELO_RUNTIME_PROBE " released-at-end 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  // "ended" is printed only after the runtime was destroyed and the lock object reset, in that
  // order, so it shows that neither step hung or crashed.
  EXPECT_EQ(result.output, "other thread: no error\nended\n");
}

}  // namespace
}  // namespace tarvelo::test
