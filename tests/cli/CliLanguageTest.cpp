// vexo in German, French and Spanish: the help, a refusal, a wrong key and a
// batch summary speak the user's language, and every exit code is the one
// the same command returns in English. The locales come from the install
// script.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "VexoFixture.h"
#include "VexoRunner.h"

namespace vexo::test {
namespace {

struct Language {
  const char* language;  // LANGUAGE
  const char* locale;    // LANG, a generated UTF-8 locale
  const char* help;      // a heading of vexo --help
  const char* exists;    // an existing output refused
  const char* wrong_key;
  const char* summary;   // a batch of 3: 2 done, 1 refused, 1 skipped
};

void PrintTo(const Language& l, std::ostream* out) { *out << l.language; }

class VexoLanguage : public VexoCommand, public ::testing::WithParamInterface<Language> {
 protected:
  // The same command in English and in the language: the exit codes agree.
  VexoRun Both(const std::vector<std::string>& args, const std::string& input, const std::function<void()>& reset) {
    reset();
    const VexoRun english = Run(args, input, false);
    reset();
    VexoRun translated = Run(args, input, true);
    EXPECT_EQ(translated.exit_code, english.exit_code) << Describe(args) << "\n" << translated.err;
    EXPECT_NE(translated.out + translated.err, english.out + english.err) << Describe(args);
    return translated;
  }

  VexoRun Run(const std::vector<std::string>& args, const std::string& input, bool translated) {
    VexoRunOptions options;
    options.working_dir = tmp_.path();
    options.env = {{"VEXOSAFE", base_}, {"VEXO_FIXED_TIME", kFixedTimeText}};
    if (translated) {
      options.env.emplace_back("LANG", GetParam().locale);
      options.env.emplace_back("LANGUAGE", GetParam().language);
    }
    options.input = input;
    return RunVexo(args, options);
  }
};

TEST_P(VexoLanguage, HelpRefusalWrongKeyAndSummaryInTheLanguage) {
  const Language& l = GetParam();
  const auto nothing = [] {};

  VexoRun run = Both({"--help"}, "", nothing);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find(l.help), std::string::npos) << run.out;

  ASSERT_EQ(mkdir(At("d").c_str(), 0755), 0);
  Write("d/1.txt", "one");
  Write("d/2.txt", "two");
  Write("d/3.txt", "three");
  ASSERT_EQ(Run({"encrypt", "--key-stdin", "d/2.txt"}, "Right1\n", false).exit_code, 0);
  const auto fresh_batch = [this] {
    std::remove(At("d/1.txt.vxo").c_str());
    std::remove(At("d/3.txt.vxo").c_str());
  };
  run = Both({"encrypt", "-r", "--key-stdin", "d"}, "Right1\n", fresh_batch);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(l.summary), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(l.exists), std::string::npos) << run.err;

  run = Both({"decrypt", "--key-stdin", "-o", At("out.txt"), "d/2.txt.vxo"}, "Wrong1\n", nothing);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.err.find(l.wrong_key), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(At("out.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, VexoLanguage,
    ::testing::Values(
        Language{"de", "de_DE.UTF-8", "Befehle:", "ERGEBNIS-Datei EXISTIERT BEREITS", "Falscher Schlüssel",
                 "3 Dateien: 2 erledigt, 1 abgelehnt, 0 fehlgeschlagen, 1 übersprungen"},
        Language{"fr", "fr_FR.UTF-8", "Commandes\u00a0:", "Le fichier RÉSULTAT EXISTE DÉJÀ", "Clé incorrecte",
                 "3 fichiers — réussis\u00a0: 2, refusés\u00a0: 1, en échec\u00a0: 0, ignorés\u00a0: 1"},
        Language{"es", "es_ES.UTF-8", "Órdenes:", "El archivo RESULTADO YA EXISTE", "Clave incorrecta",
                 "3 archivos (completados: 2, rechazados: 1, fallidos: 0, omitidos: 1)"}),
    [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace vexo::test
