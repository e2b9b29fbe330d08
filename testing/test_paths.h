// The paths of the build that the tests read: the part programs written for
// the tests, the folder of real part programs (which may be absent) and the
// converter program. Each test program defines them in one small source that
// the build makes (kvt7_test_paths in tests/CMakeLists.txt), so that the
// other sources hold no path of the clone and compile the same in every clone;
// it names them to the sources by KVT7_TEST_DATA_DIR, KVT7_SAMPLES_DIR and
// KVT7_CLI_PATH.
#pragma once

namespace kvt7::testing {

extern const char* const kTestDataDir;
extern const char* const kSamplesDir;
extern const char* const kCliPath;

}  // namespace kvt7::testing
