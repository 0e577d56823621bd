// The suite every system's file layer must pass, and what each system supplies to run it:
// its layer and the ways another program can hold a file there.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image/FileSystem.h"

namespace morvex::test {

// Another program's hold on a file, for as long as the object lives.
class Holding {
  public:
    virtual ~Holding() = default;
};

struct Holder {
    std::string name;
    // Holds `path` as that program would; null when it could not.
    std::function<std::unique_ptr<Holding>(const std::string& path)> hold;
};

struct FileLayerUnderTest {
    std::string name;
    std::function<FileSystem&()> files;
    std::vector<Holder> holders;  // each one must keep us out
};

// Test lists name a layer by its name, not by its bytes.
inline void PrintTo(const FileLayerUnderTest& layer, std::ostream* os) {
    *os << layer.name;
}

// Instantiated in each system's test file with its layer (INSTANTIATE_TEST_SUITE_P).
class FileLayerContract : public ::testing::TestWithParam<FileLayerUnderTest> {
  protected:
    FileSystem& files() const { return GetParam().files(); }
};

// For INSTANTIATE_TEST_SUITE_P: names the instance after its layer.
struct FileLayerName {
    std::string operator()(const ::testing::TestParamInfo<FileLayerUnderTest>& info) const {
        return info.param.name;
    }
};

}  // namespace morvex::test
