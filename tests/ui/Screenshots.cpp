// Renders the main window and the Key dialog under the offscreen platform
// and saves them as PNG files, for the README:
//   QT_QPA_PLATFORM=offscreen vexo_screenshots docs/
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>
#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "app/ProgramState.h"
#include "ui/Key.h"
#include "ui/TarnelDlg.h"

using namespace vexo;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: vexo_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/");
  test::TempDir dir;
  auto state = std::make_unique<ProgramState>();
  test::ScriptedPrompt prompt;
  test::ScriptedChooser chooser;
  CTarnelDlg main_window(*state, prompt, chooser, ProcessInputs{dir.folder(), dir.folder(), {"vexosafe"}});
  main_window.ShowModeless();

  // A file chosen and encrypted, as a user would see it afterwards.
  const std::string original = "/home/user/Documents/report.pdf";
  main_window.ControlAs<QLineEdit>(IDC_ORIGINAL)->setText(QString::fromStdString(original));
  main_window.ControlAs<QLineEdit>(IDC_RESULTING)->setText(QString::fromStdString(original + ".vxo"));
  main_window.UpdateData(true);
  state->SetStatus("Encryption Completed.  Bytes Processed = 482311");
  main_window.ShowStatus(state->TakeReportCopy().status_text);
  QApplication::processEvents();
  bool ok = main_window.grab().save(out + QStringLiteral("main-window.png"));

  CKeyDlg& key = main_window.keyDialog();
  key.ShowModeless();
  key.ControlAs<QLineEdit>(CKeyDlg::IDC_KEY_FIELD)->setText(QStringLiteral("Correct4Horse"));
  key.ControlAs<QLineEdit>(CKeyDlg::IDC_NICKNAME_FIELD)->setText(QStringLiteral("home"));
  QApplication::processEvents();
  ok = key.grab().save(out + QStringLiteral("key-dialog.png")) && ok;
  key.hide();
  main_window.hide();
  return ok ? 0 : 1;
}
