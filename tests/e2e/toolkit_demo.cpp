// A small program on the terminal host that shows the toolkit at work: a
// window with a shadow over a shaded desktop, a form of two masked fields,
// and a pull-down menu. The end-to-end test drives it in tmux. Not installed.
//
// After the form it writes "Name=<text> Phone=<digits> key=<code>" on row 14;
// after the menu "Menu=<main>/<sub>" on row 15; then any key ends it.
#include <cstdio>
#include <string>

#include "console/form.h"
#include "console/menu.h"
#include "console/screen_write.h"
#include "console/window_stack.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/terminal/terminal_host.h"

namespace {

namespace keys = platform::keys;

constexpr std::uint8_t kDesktop = 0x11;
constexpr std::uint8_t kDialog = 0x5F;
constexpr std::uint8_t kText = 0x1F;

std::string g_name;
std::string g_phone;

int RunDemo() {
  console::FillArea(1, 1, 80, 25, 177, kDesktop);
  console::ClearRow(1, 1, 80, 0x1E);
  console::WriteCentred(1, "Toolkit demo", 0x1E);

  console::OpenWindow(10, 5, 70, 12, console::Border::kDoubleShadow, kDialog);
  console::WriteText(12, 7, "Name :", kDialog);
  console::WriteText(12, 9, "Phone:", kDialog);

  console::CreateTables(1);
  console::ActivateTable(1);
  console::CreateFields(2);
  console::TableSettings& settings = console::ActiveTableSettings();
  settings.AddEndKeys({keys::kF10});
  console::AddField(1, {2, 2, 2, 2}, 19, 7, console::BindString(g_name), std::string(20, '!'));
  console::AddField(2, {1, 1, 1, 1}, 19, 9, console::BindString(g_phone), "(###) ###-####");
  console::ShowFields();
  const console::FormResult form = console::RunForm(1);
  console::WriteText(12, 14, "Name=" + g_name + " Phone=" + g_phone + " key=" + std::to_string(form.key),
                     kText);

  console::DefineMenuBar({"\\File  ", "Open", "Save", "\\Edit  ", "Copy", "\\\\"});
  console::Menu().settings.col = 1;
  console::Menu().settings.row = 17;
  console::Menu().settings.first_title_col = 4;
  console::MenuPosition position{1, 1};
  console::RunMenuBar(position);
  console::WriteText(12, 15, "Menu=" + std::to_string(position.main) + "/" + std::to_string(position.sub),
                     kText);

  platform::ReadKey();
  console::DisposeFields();
  console::CloseWindowsTo(0);
  return 0;
}

}  // namespace

int main() {
  try {
    return platform::RunWithTerminal(RunDemo);
  } catch (const platform::TerminalUnavailable& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
