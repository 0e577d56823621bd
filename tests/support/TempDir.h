// TempDir: a fresh folder per test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace morvex::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // `name` inside the folder, joined with the system's own separator, so the name is
    // already as the program spells it when it makes a name absolute.
    std::string file(const std::string& name) const;

  private:
    std::string m_path;
};

}  // namespace morvex::test
