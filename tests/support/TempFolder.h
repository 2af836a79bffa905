// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes away.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vexo::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder without a trailing '/', and with one.
  const std::string& path() const { return path_; }
  std::string folder() const { return path_ + "/"; }
  // path() + "/" + name.
  std::string Path(std::string_view name) const;

  // Creates or replaces a file with exactly these bytes; returns its path.
  std::string WriteFile(std::string_view name, std::string_view bytes) const;
  // Creates a file of `length` bytes without writing them (a hole), so
  // that files of several GiB cost no disk space.
  std::string MakeSparseFile(std::string_view name, long long length) const;
  // The whole content of a file; empty when it cannot be read.
  static std::string ReadFile(const std::string& path);
  static bool Exists(const std::string& path);

 private:
  std::string path_;
};

// What a first start writes for the first Browse: the user's home folder
// followed by "*.*".
inline std::string FirstBrowseStart() {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty() && home.back() != '/') home += '/';
  return home + "*.*";
}

}  // namespace vexo::test
