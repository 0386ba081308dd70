// From names to inputs: standard input under the name --stdin-filepath gives
// it, files as named, folders walked for the scripts their settings take.
#include "tools/sqlfmt/inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/sqlfmt/messages.h"

namespace fs = std::filesystem;

namespace {

// The scripts under a folder that their settings take, in sorted order;
// false when part of it could not be read, or a settings file is bad.
bool Walk(const std::string& folder, SettingsFinder& finder, std::vector<Input>* inputs, bool* badSettings) {
  std::vector<Input> found;
  std::error_code ec;
  bool ok = true;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    std::string message;
    const fs::path& path = it->path();
    std::shared_ptr<const Settings> settings = finder.ForFolder(path.parent_path(), &message);
    if (!settings) {
      Complain(message);
      *badSettings = true;
      return false;
    }
    if (it->is_directory(kind)) {
      if (settings->Excludes(path)) it.disable_recursion_pending();
    } else if (it->is_regular_file(kind) && settings->TakesName(path) && !settings->Excludes(path)) {
      found.push_back({path.string(), false, false, settings});
    }
  }
  if (ec) {
    Complain("cannot read folder '" + folder + "': " + ec.message());
    ok = false;
  }
  std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
  for (Input& f : found) inputs->push_back(std::move(f));
  return ok;
}

}  // namespace

bool GatherInputs(const Options& options, SettingsFinder& finder, std::vector<Input>* inputs, bool* trouble) {
  const std::string& stdinPath = options.stdinPath;
  for (const std::string& n : options.names) {
    std::error_code ec;
    std::string message;
    bool bad = false;
    if (n == "-") {
      if (options.mode == Mode::InPlace) {
        Complain("standard input cannot be rewritten in place; left out");
        *trouble = true;
        continue;
      }
      std::shared_ptr<const Settings> settings =
          stdinPath.empty() ? finder.ForFolder(fs::current_path(ec), &message) : finder.ForFile(stdinPath, &message);
      if (!settings) {
        bad = true;
      } else {
        bool alone = !stdinPath.empty() && settings->Excludes(stdinPath);
        inputs->push_back({stdinPath.empty() ? "standard input" : stdinPath, true, alone, settings});
      }
    } else if (fs::is_directory(n, ec)) {
      if (!Walk(n, finder, inputs, &bad)) *trouble = true;
    } else {
      std::shared_ptr<const Settings> settings = finder.ForFile(n, &message);
      if (!settings)
        bad = true;
      else if (!settings->Excludes(n))
        inputs->push_back({n, false, false, settings});
    }
    // A settings file that cannot be read stops everything before a file is
    // touched: with it, no input would come out as its project wants.
    if (bad) {
      if (!message.empty()) Complain(message);
      return false;
    }
  }
  return true;
}
