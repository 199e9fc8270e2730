// Projects and the recent-projects list.
#include <QFile>
#include <algorithm>
#include <set>
#include <system_error>

#include "Model/AppModel.h"
#include "Model/ProjectMessages.h"
#include "Services/RecentDocuments.h"

namespace {

// Maximum length of the recent-projects list, counted in entries.
constexpr int recentLimit = 10;
// Preferences key for the stored list; clearRecentProjects removes it outright.
const QString recentKey = "recentProjects";

// A file's identity: absolute and lexically normal, symbolic links not resolved.
std::filesystem::path standardized(const std::filesystem::path& path) {
  // When the absolute path cannot be formed, the path as given is normalized instead. For example,
  // /a/b/../p.kel becomes /a/p.kel.
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

// The extension without its dot, used for dialog filters and suggested names.
QString projectExtension() { return QString::fromLatin1(ProjectFile::fileExtension); }

// The extension with a leading dot, the form path::extension() returns. It is used both for
// comparing and for appending.
std::filesystem::path dotExtension() {
  std::filesystem::path extension(".");
  extension += ProjectFile::fileExtension;
  return extension;
}

// A filesystem error contributes only its error code's message; any other exception gives what().
std::string systemDescription(const std::exception& error) {
  if (const auto* fileError = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    return fileError->code().message();
  }
  return error.what();
}

// One entry of the project with its place in it, so two entries naming one file keep their own
// places.
struct Placed {
  // Position in project.images; openProject sorts by it, restoring the file's order.
  size_t index;
  // Points into project.images, which stays unchanged while these are used.
  const ProjectFile::Entry* entry;
  // The resolved, standardized path; it is empty for a scan not found.
  std::filesystem::path url;
};

}  // namespace

// Empty when no project is open. Otherwise the file name without its extension, decoded from the
// platform's file-name encoding.
QString AppModel::projectName() const {
  if (!projectURL_) return {};
  return QFile::decodeName(QByteArray::fromStdString(projectURL_->stem().native()));
}

// Session scans come first, left-out entries after. saveProject relies on this order when it takes
// the left-out entries back from the written file.
ProjectFile AppModel::projectForSaving(const std::filesystem::path& destination) const {
  std::vector<ProjectFile::Entry> entries;
  entries.reserve(items_.size() + plain_.leftOutEntries.size());
  std::set<std::string> inSession;
  for (const ImageItem& item : items_) {
    entries.emplace_back(item.url, item.settings, item.skipped, destination);
    inSession.insert(item.url.native());
  }
  // Scans not found when the project was opened go back unchanged; under a new name their
  // relative paths follow the new place. One whose scan is back in the session is written once.
  // They belong to the open project: once the session is closed they are no longer written.
  const bool samePlace = standardized(plain_.leftOutSource) == destination;
  for (const ProjectFile::Entry& entry : plain_.leftOutEntries) {
    // A left-out entry is skipped when no project is open, or when its absolutePath equals a
    // session scan's path.
    if (!projectURL_ || inSession.contains(entry.absolutePath)) continue;
    if (samePlace) {
      entries.push_back(entry);
    } else {
      entries.emplace_back(std::filesystem::path(entry.absolutePath), entry.settings, entry.skipped,
                           destination);
    }
  }
  // The selected scan's position in the session list, stored as a signed value; nothing is stored
  // when nothing is selected.
  std::optional<int64_t> index;
  if (const auto selected = selectedIndex()) index = static_cast<int64_t>(*selected);
  return ProjectFile(std::move(entries), index);
}

// On a failed write only an error is shown; left-out entries, project path and the unsaved flag
// stay as they were.
bool AppModel::saveProject(const std::filesystem::path& url) {
  const std::filesystem::path destination = standardized(url);
  ProjectFile project = projectForSaving(destination);
  try {
    ProjectFile::write(project, destination);
  } catch (const std::exception& error) {
    setErrorMessage(ProjectMessages::saveFailed(QString::fromStdString(systemDescription(error))));
    return false;
  }
  // The scans left out now read as the file just written holds them.
  plain_.leftOutEntries.assign(
      std::make_move_iterator(project.images.begin() + static_cast<ptrdiff_t>(items_.size())),
      std::make_move_iterator(project.images.end()));
  plain_.leftOutSource = destination;
  setProjectURL(destination);
  setHasUnsavedChanges(false);
  workspace().noteRecentDocument(destination);
  addRecentProject(destination);
  return true;
}

// An empty session cannot be saved. Without a project name, the suggested name is that of the
// first scan's folder.
QCoro::Task<> AppModel::saveProjectAs() {
  if (items_.empty()) co_return;
  QString name = projectName();
  if (name.isEmpty()) name = ProjectMessages::displayName(items_.front().url.parent_path());
  DialogService::SavePanel panel;
  panel.title = "Save Project";
  panel.message =
      "Save the scans and their settings, to continue later or on another computer. Tip: save it "
      "in or next to the scan folder.";
  panel.nameFilter = "Kelvadorium project (*." + projectExtension() + ")";
  panel.extension = projectExtension();
  panel.suggestedName = name + "." + projectExtension();
  // The panel starts in the first scan's folder only before the first save; afterwards the dialog
  // chooses.
  if (!projectURL_) panel.directory = items_.front().url.parent_path();
  QPointer<AppModel> self(this);
  std::optional<std::filesystem::path> chosen = co_await dialogs().savePanel(std::move(panel));
  if (!self || !chosen) co_return;
  // The extension is added only to a name that has none; a name with another extension is kept as
  // typed.
  if (!chosen->has_extension()) *chosen += dotExtension();
  saveProject(*chosen);
}

// The panel shows only files with the project extension.
QCoro::Task<> AppModel::showOpenProjectPanel() {
  DialogService::OpenPanel panel;
  panel.title = "Open a Kelvadorium project";
  panel.prompt = "Open";
  panel.files = true;
  panel.folders = false;
  panel.multiple = false;
  panel.extensions = {projectExtension()};
  QPointer<AppModel> self(this);
  const std::vector<std::filesystem::path> chosen = co_await dialogs().openPanel(std::move(panel));
  if (!self || chosen.empty()) co_return;
  co_await openProject(chosen.front());
}

// The session is only replaced after saving is confirmed, the file is read and the missing-scan
// dialogs are answered. Any cancel or read failure leaves the open session untouched.
QCoro::Task<> AppModel::openProject(std::filesystem::path url) {
  QPointer<AppModel> self(this);
  const bool mayClose = co_await confirmSaveBeforeClosing();
  if (!self || !mayClose) co_return;

  url = standardized(url);
  ProjectFile project;
  try {
    // A failed read shows an error naming the path, and the session stays open.
    project = ProjectFile::read(url);
  } catch (const std::exception&) {
    setErrorMessage(ProjectMessages::notAProject(url));
    co_return;
  }

  std::vector<Placed> found;
  std::vector<Placed> missing;
  for (size_t i = 0; i < project.images.size(); ++i) {
    const ProjectFile::Entry& entry = project.images[i];
    // Each entry is resolved against the project's own path, and the file's order is kept through
    // index.
    if (auto resolved = ProjectFile::Entry::resolve(entry, url)) {
      found.push_back({i, &entry, standardized(*resolved)});
    } else {
      missing.push_back({i, &entry, {}});
    }
  }

  if (!missing.empty()) {
    DialogService::Alert alert;
    alert.title = ProjectMessages::missingScans(missing.size(), project.images.size());
    alert.text =
        "They may have moved, or the drive is not connected. Choose the folder that holds them "
        "(subfolders are searched too).";
    alert.buttons = {"Locate Folder…", "Open Without Them", "Cancel"};
    // Answers follow the button order: 0 locates a folder, 1 opens without the missing scans, 2
    // cancels.
    const int answer = co_await dialogs().alert(std::move(alert));
    if (!self || answer == 2) co_return;
    if (answer == 0) {
      DialogService::FolderPanel panel;
      panel.title = "Choose the folder with the missing scans";
      panel.prompt = "Search Here";
      const std::optional<std::filesystem::path> folder =
          co_await dialogs().folderPanel(std::move(panel));
      if (!self) co_return;
      if (folder) {
        std::vector<ProjectFile::Entry> sought;
        for (const Placed& placed : missing) sought.push_back(*placed.entry);
        // relink maps each found entry's absolutePath to its new path. Hits move from missing to
        // found; scans still missing stay missing.
        const auto located = ProjectFile::relink(sought, *folder);
        std::erase_if(missing, [&](Placed& placed) {
          const auto hit = located.find(placed.entry->absolutePath);
          if (hit == located.end()) return false;
          found.push_back({placed.index, placed.entry, standardized(hit->second)});
          return true;
        });
      }
    }
  }

  // Closed only here, after every dialog, so cancelling any of them keeps the current session.
  closeSession();
  // Relinked scans were appended at the end; sorting restores the file's order. For example, found
  // 0, 2, 1 becomes 0, 1, 2.
  std::sort(found.begin(), found.end(),
            [](const Placed& a, const Placed& b) { return a.index < b.index; });

  std::vector<ImageItem> items;
  items.reserve(found.size());
  bool moved = false;
  for (const Placed& placed : found) {
    ImageItem item;
    item.url = placed.url;
    item.settings = placed.entry->settings;
    item.skipped = placed.entry->skipped;
    plain_.thumbQueue.push_back(item.id);
    // A scan found at a path other than the stored one marks the project unsaved, so saving writes
    // the new path.
    moved = moved || placed.url.native() != placed.entry->absolutePath;
    items.push_back(std::move(item));
  }
  plain_.leftOutEntries.clear();
  // Scans still missing are kept as written, to be saved back unchanged by projectForSaving.
  for (const Placed& placed : missing) plain_.leftOutEntries.push_back(*placed.entry);
  plain_.leftOutSource = url;
  setItems(std::move(items));
  setProjectURL(url);

  std::optional<Uuid> selected;
  if (!items_.empty()) {
    const auto index = project.selectedIndex;
    // An out-of-range or absent stored index falls back to the first scan. For example, index 5
    // with three scans selects scan 0.
    const bool within = index && *index >= 0 && *index < static_cast<int64_t>(items_.size());
    selected = items_[within ? static_cast<size_t>(*index) : 0].id;
  }
  setSelection(selected);
  setHasUnsavedChanges(moved);

  workspace().noteRecentDocument(url);
  addRecentProject(url);
  startThumbnails();

  if (!missing.empty()) {
    QStringList names;
    for (const Placed& placed : missing) {
      names.append(ProjectMessages::displayName(std::filesystem::path(placed.entry->absolutePath)));
    }
    setNotice(ProjectMessages::leftOut(names));
  }
}

// Duplicates are compared by standardized path, while the url is stored as given. The newest entry
// goes first, and the list is cut to recentLimit, so the oldest entry drops.
void AppModel::addRecentProject(const std::filesystem::path& url) {
  const std::filesystem::path key = standardized(url);
  std::vector<std::filesystem::path> list = recentProjects_;
  std::erase_if(list, [&](const std::filesystem::path& p) { return standardized(p) == key; });
  list.insert(list.begin(), url);
  if (list.size() > recentLimit) list.resize(recentLimit);
  setRecentProjects(list);
  preferences_.setPathList(recentKey, list);
}

void AppModel::clearRecentProjects() {
  setRecentProjects({});
  preferences_.remove(recentKey);
}

// A stored list wins, even an empty one. Only when the key is absent, as after
// clearRecentProjects, is the list rebuilt: up to recentLimit project files from the recently-used
// file, in its order.
std::vector<std::filesystem::path> AppModel::loadRecentProjects(
    const Preferences& preferences, const std::filesystem::path& recentlyUsedFile) {
  if (auto stored = preferences.pathListValue(recentKey)) return *stored;
  std::vector<std::filesystem::path> projects;
  const std::filesystem::path extension = dotExtension();
  for (auto& document : RecentDocuments::documentsIn(recentlyUsedFile)) {
    if (document.extension() != extension) continue;
    projects.push_back(std::move(document));
    if (projects.size() == recentLimit) break;
  }
  return projects;
}
