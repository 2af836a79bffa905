#include "app/CommandLineFile.h"

#include <string>

#include "container/FileHeader.h"
#include "base/FileHelpers.h"
#include "app/RequestCycle.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"

namespace vexo {

void LoadCommandLineFile(ProgramState& s, UserPrompt& prompt, FileSideView& view) {
  if (s.file_to_decrypt.empty()) return;
  const std::string path = s.file_to_decrypt.str();

  FixedText<1000> name;
  FileNameOfPath(name, path);
  BoundedCopy(s.original_path, path, 1000);
  BoundedCopy(s.original_name, name.view(), 1000);

  if (FileLength64(path) > kFileLengthLimit) {
    prompt.MessageBox(path, Tr(kTooBigForProgramCaption), BoxStyle::kOkExclamation);
    return;
  }

  view.Original() = path;
  view.Refresh();

  // The .vxo extension is assumed without looking at the name.
  s.resulting_path.Clear();
  BoundedCopy(s.resulting_path, path.size() > 4 ? std::string_view(path).substr(0, path.size() - 4) : path, 1000);
  view.Resulting() = s.resulting_path.str();
  view.Refresh();

  // A file that cannot be read has no nickname; nothing is shown for it.
  ParsedHeader header;
  s.nickname_read.Clear();
  if (ReadFileHeader(path, header) == HeaderReadResult::kOk) s.nickname_read.Assign(header.nickname);

  s.auto_key_load = 1;
}

}  // namespace vexo
