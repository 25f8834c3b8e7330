/*
 * Maps each command to the page that handles it by scanning a fixed table of inclusive ranges of
 * command numbers. AppWindow::pageOf asks commandOwner first, and AppWindow::onCommand handles a
 * command in its own switch only when no range holds it.
 */
#include "ui/app/window/command_routes.h"

#include <array>

namespace tolzeb::ui {
namespace {

// Ranges compare by the enum's numeric order, so a range holds exactly the commands declared
// between its two ends. An entry whose first and last are equal routes a single command. Entries
// are checked from the top, so the first range that holds a command decides its page.
constexpr std::array kRoutes = {
    CommandRoute{Command::ShowHome, Command::ShowHome, Page::Home},
    CommandRoute{Command::ShowCompress, Command::ShowCompress, Page::Compress},
    CommandRoute{Command::ShowExtract, Command::ShowExtract, Page::Extract},
    CommandRoute{Command::NewArchive, Command::NewArchive, Page::Compress},
    CommandRoute{Command::OpenArchive, Command::OpenArchive, Page::Viewer},
    CommandRoute{Command::ExtractArchive, Command::ExtractArchive, Page::Extract},
    CommandRoute{Command::CompressCard, Command::CompressCard, Page::Compress},
    CommandRoute{Command::ExtractCard, Command::ExtractCard, Page::Extract},
    CommandRoute{Command::EncryptedArchiveCard, Command::ModeCard, Page::Compress},
    CommandRoute{Command::AddFiles, Command::StartCompress, Page::Compress},
    CommandRoute{Command::ChooseExtractArchive, Command::ExtractPassword, Page::Extract},
    CommandRoute{Command::ViewerChooseArchive, Command::AudioSeek, Page::Viewer},
    CommandRoute{Command::CompressInstead, Command::CompressInstead, Page::Viewer},
    CommandRoute{Command::SearchField, Command::OpenContentHit, Page::Search},
    CommandRoute{Command::ShowHistory, Command::RecentArchive, Page::History},
    CommandRoute{Command::HistoryRow, Command::ClearHistory, Page::History},
    CommandRoute{Command::ShowTasks, Command::ShowTasks, Page::Tasks},
    CommandRoute{Command::ShowTools, Command::ShowTools, Page::Tools},
    CommandRoute{Command::ChooseToolsArchive, Command::CompareWithFolder, Page::Tools},
    CommandRoute{Command::ShowSettings, Command::ShowSettings, Page::Settings},
    CommandRoute{Command::DefaultMode, Command::MenuSwitchTestArchive, Page::Settings},
    CommandRoute{Command::ShowSupport, Command::ShowSupport, Page::Support},
    CommandRoute{Command::OpenDonationPage, Command::CopySupportLink, Page::Support},
    CommandRoute{Command::TaskRow, Command::HoldQueue, Page::Tasks},
};

}  // namespace

std::optional<Page> commandOwner(Command command) {
  // A linear scan of the table. For example, Command::ShowTasks meets its own one-command range
  // and yields Page::Tasks.
  for (const CommandRoute& route : kRoutes)
    if (command >= route.first && command <= route.last) return route.page;
  // Here pageOf returns null, so AppWindow::onCommand handles the command in its own switch.
  return std::nullopt;
}

}  // namespace tolzeb::ui
