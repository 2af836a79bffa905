/*
 * Implements the temporary folder that tests write into. The constructor creates a uniquely named
 * directory under the system's temporary directory, and the destructor deletes it with everything
 * inside. Every file helper builds its path by joining a name onto that directory. Reading a file
 * and checking that a path exists are static and take any path.
 */
#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace vexo::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vexo-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
  // rather than the string's const data.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Path(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempFolder::WriteFile(std::string_view name, std::string_view bytes) const {
  const std::string p = Path(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The check follows the write, so a file that could not be opened and a short write both throw.
  if (!out) throw std::runtime_error("cannot write " + p);
  return p;
}

std::string TempFolder::MakeSparseFile(std::string_view name, long long length) const {
  const std::string p = Path(name);
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + p);
  // Growing the file with ftruncate writes no data, which leaves a hole. The descriptor is closed
  // before the result is checked, so a failure does not leak it.
  const int rc = ftruncate(fd, static_cast<off_t>(length));
  close(fd);
  if (rc != 0) throw std::runtime_error("cannot size " + p);
  return p;
}

std::string TempFolder::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow a final symlink, so a link counts as existing even when its target is
  // missing.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace vexo::test
