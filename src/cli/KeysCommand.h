// vexo keys list | save NICK | delete NICK | show NICK: the saved keys,
// straight from the key store, with the Key dialog's checks and words.
#pragma once

#include <string>

#include "base/Translate.h"
#include "cli/CliCommand.h"

namespace vexo {

class KeysCommand final : public CliCommand {
 public:
  explicit KeysCommand(CliContext& context) : CliCommand(context) {}

  std::string_view Name() const override { return "keys"; }
  std::string_view Summary() const override {
    // TRANSLATORS: A line of "vexo --help": the command "keys" and its
    // actions list, save, delete and show stay as they are.
    return N_("keys list|save|delete|show [NICK]   the saved keys");
  }
  std::string Help() const override;

  int Parse(const std::vector<std::string>& args, std::string& error) override;
  int Execute() override;

 private:
  int List();
  int Save();
  int Delete();
  int Show();

  std::string action_;
  std::string nickname_;
  bool key_stdin_ = false;
  bool force_ = false;
  bool reveal_ = false;
};

}  // namespace vexo
