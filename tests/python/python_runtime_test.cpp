#include "tarvelo/python/python_runtime.hpp"

#include "run_command.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvelo::core {
namespace {

using tarvelo::testing::TempDir;

/// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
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
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PythonRuntime, TheTestProcessRuntimeIsLiveAndProbed) {
  PythonRuntime* runtime = PythonRuntime::current();
  ASSERT_NE(runtime, nullptr);
  EXPECT_TRUE(runtime->ready);
  EXPECT_EQ(runtime->errorMessage, "");
  EXPECT_EQ(runtime->pythonVersion.rfind("3.", 0), 0u);
  EXPECT_FALSE(runtime->aseVersion.empty());
  EXPECT_FALSE(runtime->executablePath().empty());
}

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

TEST(DiscoverPythonExecutable, CandidatesInOrder) {
  TempDir dir;
  const std::string fakePython = dir.write("python-here", "");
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
      {dir.file("missing"), std::nullopt, "/usr/bin/python3"},
      {std::nullopt, dir.file("emptyvenv"), "/usr/bin/python3"},
      {std::nullopt, std::string(), "/usr/bin/python3"},
      {dir.path().string(), std::nullopt, dir.path().string()},  // any file type counts
  };
  for (const auto& c : cases) {
    ScopedEnv python("TARVELO_PYTHON", c.tarveloPython);
    ScopedEnv venv("VIRTUAL_ENV", c.virtualEnv);
    EXPECT_EQ(discoverPythonExecutable(), c.expected)
        << c.tarveloPython.value_or("<unset>") << " " << c.virtualEnv.value_or("<unset>");
  }
}

using ProbeResult = tarvelo::testing::CommandResult;

/// Runs the probe program, which starts an interpreter in a process of its own.
ProbeResult probe(const std::string& environment) {
  return tarvelo::testing::runCommand(environment + " " TARVELO_RUNTIME_PROBE " 2>&1");
}

TEST(PythonRuntime, MissingAseIsRecordedNotThrown) {
  TempDir dir;
  const std::string venv = dir.file("bare venv");
  ASSERT_EQ(std::system(("/usr/bin/python3 -m venv --without-pip '" + venv + "'").c_str()), 0);
  const ProbeResult result = probe("env -u TARVELO_PYTHON VIRTUAL_ENV='" + venv + "'");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("executable=" + venv + "/bin/python\nready=0\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("error=Interpreter: " + venv +
                               "/bin/python\nModuleNotFoundError: No module named 'ase'"),
            std::string::npos)
      << result.output;
}

TEST(PythonRuntime, OddInterpreterPathsDoNotCrash) {
  TempDir dir;
  const std::string notPython = dir.write("not-python", "#!/bin/sh\necho hello\n");
  for (const std::string& path : {dir.path().string(), notPython}) {
    const ProbeResult result = probe("TARVELO_PYTHON='" + path + "'");
    // Either the interpreter starts from its built-in prefix or it refuses with a message.
    EXPECT_TRUE(result.status == 0 || result.status == 2) << result.output;
    EXPECT_NE(result.output.find(result.status == 0 ? "executable=" + path : "exception="), std::string::npos)
        << result.output;
  }
}

}  // namespace
}  // namespace tarvelo::core
