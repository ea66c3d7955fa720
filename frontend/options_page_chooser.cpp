/*
 * Supplies the path for the Add button: walks the ROM list from its head for a folder to start in,
 * then hands that to the modal Open box.
 */
#include "frontend/options_page_chooser.h"

#include <filesystem>
#include <system_error>

#include "frontend/rom_list.h"
#include "frontend/startup.h"
#include "platform/dialog/dialog_file_chooser.h"

std::string optionsRomStartFolder() {
  for (const RomEntry* entry = g_romList.head; entry != nullptr; entry = entry->next) {
    const std::filesystem::path folder = std::filesystem::path(entry->path).parent_path();
    std::error_code error;
    // With an error_code, a failed check counts as false instead of throwing.
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) return folder.string();
  }
  return std::string();
}

bool optionsChooseRomFile(DlgWindow* page, std::string* path) {
  const DlgFileChooser chooser{"rom", "All Files (*.*)", nullptr, false, optionsRomStartFolder(), kVersionText};
  return dlgChooseFile(page, chooser, path);
}
